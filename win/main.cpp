// Nelvarin.exe: the main dialog, or with a path on the command line the
// one-shot processing of that report (of several paths: a batch of them).
// The Start menu's entries start it with "--month-page" (the context menu's
// "集計レポートを表示...") or "--undo-last-run" ("直前の処理を元に戻す...")
// alone, without the dialog.

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/nelvarin_dlg.h"
#include "app/startup.h"
#include "platform/folder.h"
#include "win/main_dialog.h"
#include "win/win_message_boxes.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  // The same mutex as nelvarin-cli.exe: one of the two at a time. Start-up's
  // messages come before the dialog is shown: boxes of their own.
  WinMessageBoxes boxes;
  std::optional<AppContext> started = StartApp(boxes, ProgramFilePath().value_or(std::u16string()));
  if (!started) return 0;

  WinMainDialog view(instance);
  CNelvarinDlg dlg(view, std::move(*started));
  view.Attach(dlg);

  // The text after the program's name, whole and as Windows splits it:
  // Explorer and "送る" give several files as several quoted arguments.
  const std::u16string line(reinterpret_cast<const char16_t*>(commandLine != nullptr ? commandLine : L""));
  std::vector<std::u16string> args;
  int count = 0;
  if (!line.empty()) {
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
      for (int i = 1; i < count; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
      LocalFree(argv);
    }
  }
  if (args.size() == 1 && (args[0] == u"--month-page" || args[0] == u"--undo-last-run")) {
    const int result = args[0] == u"--month-page" ? dlg.OnShowMonthPage() : dlg.OnUndoLastRun();
    return result == 0 ? 0 : 1;
  }
  // A path that code page 932 cannot hold was refused with a message; the
  // user asked for that one file, so there is nothing left to do.
  if (!line.empty() && !dlg.SetCommandLineArguments(line, args)) return 1;

  view.DoModal();
  return dlg.m_ExitStatus;
}
