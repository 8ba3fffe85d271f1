; The installer of Nelvarin for one user, without administrator rights:
; the program folder under the user's programs folder
; (%LOCALAPPDATA%\Programs\Nelvarin), Start menu entries, a "送る" (Send to)
; entry, the unattended station at logon as an option, and an uninstaller
; that removes the program and leaves the user's data
; (%LOCALAPPDATA%\Nelvarin, the reports).
;
; scripts/windows.sh runs it: makensis -DVERSION=<version> -DVERSION_QUAD=<a.b.c.d> -DSTAGE=<folder of
; the zip's program folder> -DOUTFILE=<installer> nelvarin.nsi
; A 64-bit installer for the 64-bit programs (and for systems without 32-bit support).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
SetDateSave off

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

Name "Nelvarin ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Nelvarin"
InstallDirRegKey HKCU "Software\Nelvarin" "InstallDir"
BrandingText "Nelvarin ${VERSION}"
VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1041 "ProductName" "Nelvarin"
VIAddVersionKey /LANG=1041 "FileDescription" "Nelvarin のインストーラ"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "LegalCopyright" "MIT License (Nelvarin); GNU AGPL 3.0 or later (xdoc2txt)"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Nelvarin"
!define STARTMENU "$SMPROGRAMS\Nelvarin"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

Section "Nelvarin" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  ; The program's data goes to %LOCALAPPDATA%\Nelvarin, never into this folder.
  FileOpen $0 "$INSTDIR\nelvarin-installed.txt" w
  FileWrite $0 "Installed by the installer; the settings and the log are in %LOCALAPPDATA%\Nelvarin.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${STARTMENU}"
  CreateShortcut "${STARTMENU}\Nelvarin.lnk" "$INSTDIR\Nelvarin.exe"
  CreateShortcut "${STARTMENU}\集計レポートを表示.lnk" "$INSTDIR\Nelvarin.exe" "--month-page"
  CreateShortcut "${STARTMENU}\直前の処理を元に戻す.lnk" "$INSTDIR\Nelvarin.exe" "--undo-last-run"
  CreateShortcut "${STARTMENU}\Nelvarin をアンインストール.lnk" "$INSTDIR\uninstall.exe"
  ; Send to: the selected PDFs become the command line, a batch.
  CreateShortcut "$SENDTO\Nelvarin.lnk" "$INSTDIR\Nelvarin.exe"

  WriteRegStr HKCU "Software\Nelvarin" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Nelvarin"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Nelvarin"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Nelvarin.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The unattended station: the watch started at every logon. Its folders come
; from /INBOX= and /ARCHIVE= on the installer's command line, or later from
; "nelvarin-cli.exe watch --install INBOX ARCHIVE".
Section /o "無人ステーション（ログオン時に見張りを開始）" SecStation
  SetShellVarContext current
  Var /GLOBAL inbox
  Var /GLOBAL archive
  ${GetParameters} $0
  ${GetOptions} $0 "/INBOX=" $inbox
  ${GetOptions} $0 "/ARCHIVE=" $archive
  ${If} $inbox == ""
    StrCpy $inbox "$DOCUMENTS\Nelvarin\INBOX"
  ${EndIf}
  ${If} $archive == ""
    StrCpy $archive "$DOCUMENTS\Nelvarin\ARCHIVE"
  ${EndIf}
  CreateDirectory "$inbox"
  CreateDirectory "$archive"
  ExecWait '"$INSTDIR\nelvarin-cli.exe" watch --install "$inbox" --into "$archive"' $0
  ${If} $0 != 0
    MessageBox MB_ICONEXCLAMATION|MB_OK "見張り（watch）をログオン時に開始する設定ができませんでした。" /SD IDOK
  ${EndIf}
SectionEnd

; /STATION on the command line chooses the station (a silent install has no
; page to tick it on).
Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/STATION" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecStation}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  ; The station first, while its program is still there: no start at logon
  ; any more, and a running one stops after the report in hand (its menu's
  ; "見張りを止める"), so that its program can be removed.
  IfFileExists "$INSTDIR\nelvarin-cli.exe" 0 +2
    ExecWait '"$INSTDIR\nelvarin-cli.exe" watch --uninstall'
  StrCpy $1 0
  stop_station:
    FindWindow $0 "NelvarinStation"
    StrCmp $0 0 station_gone
    SendMessage $0 ${WM_COMMAND} 32783 0
    Sleep 500
    IntOp $1 $1 + 1
    IntCmp $1 60 station_gone stop_station station_gone
  station_gone:
  Delete "$SENDTO\Nelvarin.lnk"
  RMDir /r "${STARTMENU}"
  ; The program folder as the installer filled it; the data of the user lies
  ; elsewhere (%LOCALAPPDATA%\Nelvarin) and stays.
  RMDir /r "$INSTDIR\xdoc2txt"
  RMDir /r "$INSTDIR\licenses"
  Delete "$INSTDIR\Nelvarin.exe"
  Delete "$INSTDIR\nelvarin-cli.exe"
  Delete "$INSTDIR\nelvarin-station.exe"
  Delete "$INSTDIR\*.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Nelvarin"
SectionEnd

LangString DESC_Program ${LANG_JAPANESE} "ダイアログ、コマンドライン版、変換プログラム xdoc2txt、スタートメニューと「送る」の項目。"
LangString DESC_Program ${LANG_ENGLISH} "The dialog, the command-line program, the converter xdoc2txt, Start menu and Send to entries."
LangString DESC_Station ${LANG_JAPANESE} "ログオンのたびに見張り（watch）を通知領域のアイコンで開始します。"
LangString DESC_Station ${LANG_ENGLISH} "Starts the watch with its notification-area icon at every logon."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_Program)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecStation} $(DESC_Station)
!insertmacro MUI_FUNCTION_DESCRIPTION_END
