#!/usr/bin/env bash
# The installer under Wine, in a fresh prefix, as a station's IT person uses
# it: a silent install with the station (/S /STATION /INBOX= /ARCHIVE=), then
#   - the program folder in the user's programs folder, with the note that
#     sends the program's data to %LOCALAPPDATA%\Nelvarin;
#   - the Start menu entries (the dialog, the month page, undo of the last
#     run, the uninstaller) and the "送る" (Send to) entry;
#   - the uninstall entry and the station's logon entry in the user's registry;
#   - the Send to entry's program on the four example reports (a batch:
#     the question, the outcome box), leaving examples/expected; its data in
#     %LOCALAPPDATA%\Nelvarin\work, none in the program folder; the Start
#     menu's undo takes the batch back;
#   - the next logon of the prefix starts the station: a report put into
#     INBOX is processed into ARCHIVE, the icon's tooltip counts it, its menu
#     writes the month page, a second start is told that the watch runs, and
#     the menu's stop ends it;
#   - the silent uninstall leaves only the user's data.
# Needs scripts/windows.sh (the installer) and scripts/windows.sh
# -DNELVARIN_TESTS=ON (the driver of the smoke test).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${NELVARIN_INSTALLER_IN_X:-}" ]; then
  export NELVARIN_INSTALLER_IN_X=1
  exec xvfb-run -a -s '-screen 0 1280x900x24' "$0" "$@"
fi
setup=$(ls build-win/Nelvarin-*-setup.exe)
driver=$PWD/build-win/tools/nelvarin_smoke_driver.exe
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-installer.XXXXXX")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
export XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_RUNTIME_DIR"
cleanup() { wineserver -k 2> /dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
wineboot -i > /dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f > /dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1200x850 /f > /dev/null 2>&1
wineserver -w
fail() { echo "FAIL: $*" >&2; exit 1; }
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
drive() { wine "$driver" "$@"; }
text_of() { wine "$driver" text "$@" 2> /dev/null | tr -d '\r'; }
user=$(wine cmd /c 'echo %USERNAME%' 2> /dev/null | tr -d '\r')
home="$WINEPREFIX/drive_c/users/$user"
local_data="$home/AppData/Local"
prog="$local_data/Programs/Nelvarin"
start_menu="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Nelvarin"
send_to="$home/AppData/Roaming/Microsoft/Windows/SendTo"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Nelvarin'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
inbox=$scratch/station/inbox
archive=$scratch/station/archive
mkdir -p "$inbox" "$archive"

echo "-- silent install with the station"
wine "$setup" /S /STATION "/INBOX=$(winpath "$inbox")" "/ARCHIVE=$(winpath "$archive")" ||
  fail "the installer ended with status $?"
wineserver -w
for f in Nelvarin.exe nelvarin-cli.exe nelvarin-station.exe xdoc2txt/xdoc2txt.exe uninstall.exe \
  nelvarin-installed.txt README.txt THIRD-PARTY-NOTICES.txt; do
  [ -f "$prog/$f" ] || fail "no $f in $prog"
done
for lnk in "Nelvarin.lnk" "集計レポートを表示.lnk" "直前の処理を元に戻す.lnk" "Nelvarin をアンインストール.lnk"; do
  [ -f "$start_menu/$lnk" ] || fail "no Start menu entry $lnk: $(ls "$start_menu" 2> /dev/null)"
done
grep -aq -- '--month-page' <(tr -d '\0' < "$start_menu/集計レポートを表示.lnk") ||
  fail "the month page entry does not start Nelvarin.exe --month-page"
grep -aq -- '--undo-last-run' <(tr -d '\0' < "$start_menu/直前の処理を元に戻す.lnk") ||
  fail "the undo entry does not start Nelvarin.exe --undo-last-run"
[ -f "$send_to/Nelvarin.lnk" ] || fail "no Send to entry"
wine reg query "$uninstall_key" /v UninstallString 2> /dev/null | grep -q 'uninstall.exe' ||
  fail "no uninstall entry in the user's registry"
wine reg query "$run_key" /v 'Nelvarin station' 2> /dev/null | tr -d '\r' | grep -q 'nelvarin-station.exe' ||
  fail "the station does not start at logon: $(wine reg query "$run_key" 2>&1 | tr -d '\r')"
echo "ok"

echo "-- the Send to entry's program on the example reports"
reports=$scratch/reports
mkdir -p "$reports"
args=()
for r in a b c d; do
  cp "examples/reports/report_$r.pdf" "$reports/report $r.pdf"
  args+=("$(winpath "$reports/report $r.pdf")")
done
work="$local_data/Nelvarin/work"
# The settings as the dialog would save them: the spectrum folder, pairing on.
cp -r examples/spectra "$scratch/spectra"
mkdir -p "$work"
{ printf '%s\\' "$(winpath "$scratch/spectra")" | iconv -f UTF-8 -t CP932; } > "$scratch/folder.cp932"
head -c 1024 /dev/zero > "$work/Nelvarin.pref"
dd if="$scratch/folder.cp932" of="$work/Nelvarin.pref" conv=notrunc status=none
printf '\x00\x01\x00\x00\x00\x00' >> "$work/Nelvarin.pref"
(cd "$scratch" && wine "$prog/Nelvarin.exe" "${args[@]}") &
app=$!
drive wait Nelvarin 60000 || fail "no question for the batch"
[ "$(text_of Nelvarin 65535)" = "本当に実行するのけ？" ] || fail "the first box is not the drop's question"
drive click Nelvarin 1
outcome=
for _ in $(seq 1 300); do
  outcome=$(text_of Nelvarin 65535 || true)
  case $outcome in *件*) break ;; esac
  sleep 0.2
done
case $outcome in *4*) ;; *) fail "no outcome box for the four reports (got: $outcome)" ;; esac
drive escape Nelvarin
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "Nelvarin.exe with four reports ended with status $status"
for csv in examples/expected/*_summary.csv; do
  cmp -s "$csv" "$reports/$(basename "$csv")" || fail "$(basename "$csv") differs from examples/expected"
done
[ -f "$reports/120408-01.pdf" ] && [ -f "$reports/AB_120409-02.ats" ] || fail "reports not renamed: $(ls "$reports")"
[ -f "$work/log.txt" ] || fail "no log in %LOCALAPPDATA%\\Nelvarin\\work"
[ ! -e "$prog/work" ] || fail "the installed program wrote its data into its own folder"
[ ! -e "$scratch/log.txt" ] && [ ! -e "$scratch/runs" ] || fail "data written into the current folder"
echo "ok"

echo "-- the Start menu's undo takes the batch back"
wine "$prog/Nelvarin.exe" --undo-last-run &
app=$!
drive wait Nelvarin 60000 || fail "no question for the undo"
drive click Nelvarin 1
for _ in $(seq 1 100); do
  case $(text_of Nelvarin 65535 || true) in *元に戻しました*) break ;; esac
  sleep 0.2
done
drive escape Nelvarin
wait "$app" || fail "the undo ended with status $?"
[ -f "$reports/report a.pdf" ] && [ ! -e "$reports/120408-01.pdf" ] || fail "the undo left: $(ls "$reports")"
echo "ok"

echo "-- the station at the next logon"
wineserver -k
wineboot > /dev/null 2>&1 &
for _ in $(seq 1 120); do
  drive title NelvarinStation > /dev/null 2>&1 && break
  sleep 0.5
done
tip=$(drive title NelvarinStation 2> /dev/null | tr -d '\r') || fail "no station after the logon"
cp examples/reports/report_a.pdf "$inbox/report a.pdf"
for _ in $(seq 1 120); do
  [ -f "$archive/120408-01.pdf" ] && break
  sleep 0.5
done
[ -f "$archive/120408-01.pdf" ] || fail "the station did not process the report: $(ls "$inbox" "$archive")"
for _ in $(seq 1 20); do
  tip=$(drive title NelvarinStation 2> /dev/null | tr -d '\r')
  case $tip in *"今日 1 件"*) break ;; esac
  sleep 0.5
done
case $tip in *"inbox → archive"*"今日 1 件"*) ;; *) fail "the tooltip says: $tip" ;; esac
drive post NelvarinStation 32781 || fail "no station to ask for the month page"
for _ in $(seq 1 60); do
  [ -f "$archive/_201204_report.html" ] && break
  sleep 0.5
done
[ -f "$archive/_201204_report.html" ] || fail "the menu wrote no month page: $(ls "$archive")"
# A second start is told that the watch runs.
wine "$prog/nelvarin-station.exe" "$(winpath "$inbox")" --into "$(winpath "$archive")" &
second=$!
drive wait Nelvarin 60000 || fail "the second start said nothing"
said=$(text_of Nelvarin 65535)
case $said in *"動いているもの"*watch*) ;; *) fail "the second start said: $said" ;; esac
drive escape Nelvarin
wait "$second" && fail "the second start ended with status 0"
drive post NelvarinStation 32783 || fail "no station to stop"
for _ in $(seq 1 60); do
  drive title NelvarinStation > /dev/null 2>&1 || break
  sleep 0.5
done
drive title NelvarinStation > /dev/null 2>&1 && fail "the menu's stop did not end the station"
echo "ok (tooltip: ${tip//$'\n'/ | })"

echo "-- silent uninstall"
wine "$prog/uninstall.exe" /S
for _ in $(seq 1 120); do
  [ -e "$prog" ] || break
  sleep 0.5
done
wineserver -w
[ ! -e "$prog" ] || fail "the program folder is left: $(cd "$prog" && find . | head)"
[ ! -e "$start_menu" ] || fail "the Start menu entries are left"
[ ! -e "$send_to/Nelvarin.lnk" ] || fail "the Send to entry is left"
wine reg query "$uninstall_key" > /dev/null 2>&1 && fail "the uninstall entry is left"
wine reg query "$run_key" /v 'Nelvarin station' > /dev/null 2>&1 && fail "the station's logon entry is left"
[ -f "$work/log.txt" ] && [ -f "$work/Nelvarin.pref" ] || fail "the user's data went with the program"
[ -f "$archive/120408-01.pdf" ] || fail "the station's reports went with the program"
echo "ok"
echo "the installer installs, works and uninstalls under Wine"
