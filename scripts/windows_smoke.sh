#!/usr/bin/env bash
# Runs the real Nelvarin.exe of build-win/ under Wine on a virtual X screen
# and drives it from outside with build-win/tools/nelvarin_smoke_driver.exe:
#   - the main dialog comes up with its caption;
#   - clicks on two setting controls write the 1030-byte preference file with
#     the flags they set;
#   - button 1005 opens the about box, Esc closes it, Esc closes the dialog;
#   - started with a report on the command line (a test converter in the
#     xdoc2txt folder), it renames the report, writes the month's summary and
#     ends by itself;
#   - the dialog's context menu, its "集計レポートを表示..." entry chosen: the
#     folder dialog asks for the month page's folder, and the month page
#     looks at the folder chosen there;
#   - six reports dropped on the dialog with a converter that takes a second
#     each: キャンセル in the progress window, Esc there, and the dialog's
#     close box, stop the batch after the report under way; the
#     outcome box and the log say how many were not started, those are left
#     as they were, and the dialog stays open.
# With a folder as argument, screenshots of both dialogs are written there.
# Needs scripts/windows.sh -DNELVARIN_TESTS=ON (for the test converter).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
shots=${1:-}
if [ -n "$shots" ]; then mkdir -p "$shots" && shots=$(realpath "$shots"); fi

if [ -z "${NELVARIN_SMOKE_IN_X:-}" ]; then
  export NELVARIN_SMOKE_IN_X=1
  exec xvfb-run -a -s '-screen 0 1280x900x24' "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-smoke.XXXXXX")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
cleanup() { wineserver -k 2> /dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT

wineboot -i > /dev/null 2>&1
# The dialogs' font is "MS UI Gothic"; Wine shows it in IPA P Gothic, whose
# proportional widths come closest to it.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
  /v 'MS UI Gothic' /t REG_SZ /d IPAPGothic /f > /dev/null 2>&1
# Every program of the prefix on one virtual desktop, where Wine draws the
# windows' frames itself (there is no window manager).
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f > /dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1200x850 /f > /dev/null 2>&1
wineserver -w

prog=$scratch/prog
mkdir -p "$prog/xdoc2txt" "$scratch/in"
cp build-win/bin/Nelvarin.exe "$prog/"
cp build-win/test-converters/copy.exe "$prog/xdoc2txt/xdoc2txt.exe"
driver=$repo/build-win/tools/nelvarin_smoke_driver.exe
main='Nelvarin（2012.04.08/01）'
about='バージョン情報 Nelvarin'
pref=$prog/work/Nelvarin.pref

fail() { echo "FAIL: $*" >&2; exit 1; }
drive() { wine "$driver" "$@"; }
# A control's text, without the console's carriage returns.
text_of() { wine "$driver" text "$@" 2> /dev/null | tr -d '\r'; }
# The byte of a preference flag: the folder takes the first 1024 bytes.
flag() { od -An -tu1 -j "$1" -N1 "$pref" | tr -d ' '; }
start() { wine "$(winepath -w "$prog/Nelvarin.exe")" "$@" & }

echo "-- the dialog"
start
app=$!
drive wait "$main" 60000 || fail "no window captioned $main"
[ -f "$prog/work/log.txt" ] || fail "no log.txt in the work folder"
if [ -n "$shots" ]; then drive shoot "$main" "$(winepath -w "$shots/win_main_dialog.png")" || fail "no screenshot"; fi
drive click "$main" 1003 && sleep 2                      # show PDF: on -> off
[ "$(stat -c %s "$pref" 2> /dev/null)" = 1030 ] || fail "no 1030-byte preference file after a click"
[ "$(flag 1024)" = 0 ] || fail "showPdf is $(flag 1024) after clearing its check box"
drive click "$main" 1007 && sleep 2                      # pairing: off -> on
[ "$(flag 1025)" = 1 ] || fail "atsPairing is $(flag 1025) after ticking its check box"
[ "$(flag 1024)" = 0 ] || fail "showPdf changed with another control"
drive click "$main" 1009 && sleep 2                      # date and time names
[ "$(flag 1026)" = 1 ] || fail "renameMode is $(flag 1026) after its second radio button"
drive click "$main" 1005
drive wait "$about" 20000 || fail "button 1005 opened no about box"
if [ -n "$shots" ]; then drive shoot "$about" "$(winepath -w "$shots/win_about_box.png")" || fail "no screenshot"; fi
drive escape "$about"
drive gone "$about" 20000 || fail "Esc left the about box open"
drive escape "$main"
drive gone "$main" 20000 || fail "Esc left the dialog open"
wait "$app" || true
echo "ok"

echo "-- one report on the command line"
# Pairing off again, names by measurement number; showPdf stays off.
drive_settings() { printf '\x00\x00\x00' | dd of="$pref" bs=1 seek=1025 conv=notrunc status=none; }
drive_settings
# The test converter copies the "PDF" to the text file, so the report is a
# converter text under a PDF's name.
iconv -f UTF-8 -t CP932 examples/sources/report_a.txt | sed 's/$/\r/' > "$scratch/in/report a.pdf"
# Wine puts the path with its blank in double quotes, as Explorer does.
start "$(winepath -w "$scratch/in/report a.pdf")"
app=$!
# The dialog never waits for the user in one-shot mode: the program ends.
for _ in $(seq 1 60); do
  kill -0 "$app" 2> /dev/null || break
  sleep 1
done
if kill -0 "$app" 2> /dev/null; then
  [ -n "$shots" ] && drive shoot Nelvarin "$(winepath -w "$shots/win_one_shot_left_open.png")"
  fail "the one-shot run did not end; log: $(iconv -f CP932 -t UTF-8 "$prog/work/log.txt")"
fi
[ -f "$scratch/in/120408-01.pdf" ] || fail "the report was not renamed; log: $(iconv -f CP932 -t UTF-8 "$prog/work/log.txt")"
[ ! -e "$scratch/in/report a.pdf" ] || fail "the input report is still there"
[ -f "$scratch/in/_201204_summary.csv" ] || fail "no summary CSV"
grep -q 'DoProcess() Out' <(iconv -f CP932 -t UTF-8 "$prog/work/log.txt") || fail "no DoProcess() Out in the log"
echo "ok"

echo "-- the context menu's 集計レポートを表示..."
start
app=$!
drive wait "$main" 60000 || fail "no window captioned $main"
drive contextmenu "$main"
# About, then (past the separator) the month page.
drive menukeys down down return || fail "no context menu"
# Wine's folder dialog takes no selection sent from outside: OK gives its
# first folder, which holds no summary, and the month page says so for it.
drive choosefolder "$main" 集計レポートを表示するフォルダ "$(winepath -w "$scratch/in")" ||
  fail "the context menu's second entry asked for no folder of the month page"
drive wait Nelvarin 20000 || fail "no box after the folder of the month page"
said=$(text_of Nelvarin 65535 || true)
case $said in
  "このフォルダにはサマリcsv（_YYYYMM_summary.csv）がありません。"*) ;;
  *) fail "the box after the folder of the month page says: $said" ;;
esac
drive escape Nelvarin
drive gone Nelvarin 20000 || fail "Esc left the box open"
drive escape "$main"
drive gone "$main" 20000 || fail "Esc left the dialog open"
wait "$app" || true
echo "ok"

# Drops six reports in folder $1 on the dialog, confirms, and once the
# progress window shows runs the driver command "$2" (on window $3) to stop
# the batch; checks the outcome box, the log and the reports left as dropped.
cancelled_batch() {
  local folder=$scratch/$1 how=$2 target=$3 dropped=() progress= button= outcome= log left notStarted
  mkdir -p "$folder"
  batches=$((batches + 1))
  # Each report a measurement of its own (its minute the batch's, its second
  # its own): a measurement counted before would be asked about first.
  for i in 1 2 3 4 5 6; do
    sed "s/10時20分30秒/10時2${batches}分3${i}秒/" examples/sources/report_a.txt | iconv -f UTF-8 -t CP932 |
      sed 's/$/\r/' > "$folder/report $i.pdf"
    dropped+=("$(winepath -w "$folder/report $i.pdf")")
  done
  drive drop "$main" "${dropped[@]}" || fail "could not drop the reports"
  # The question first ("Nelvarin", OK and Cancel), then the progress window.
  drive wait Nelvarin 20000 || fail "no question after the drop"
  drive click Nelvarin 1
  for _ in $(seq 1 100); do
    progress=$(text_of Nelvarin 1100 || true)
    case $progress in *件を処理しました*) break ;; esac
    sleep 0.2
  done
  case $progress in *件を処理しました*) ;; *) fail "no progress window; log: $(iconv -f CP932 -t UTF-8 "$prog/work/log.txt")" ;; esac
  button=$(text_of Nelvarin 2 || true)
  [ "$button" = キャンセル ] || fail "the progress window has no キャンセル button (got: $button; progress: $progress)"
  drive "$how" "$target" ${4:+"$4"}
  for _ in $(seq 1 100); do
    outcome=$(text_of Nelvarin 65535 || true)
    case $outcome in *処理を中止しました*) break ;; esac
    sleep 0.2
  done
  if [ -n "$shots" ]; then drive shoot Nelvarin "$(winepath -w "$shots/win_cancelled_$1.png")" || true; fi
  case $outcome in *処理を中止しました*) ;; *) fail "no outcome box saying the batch was stopped (got: $outcome)" ;; esac
  drive escape Nelvarin
  drive gone Nelvarin 20000 || fail "Esc left the outcome box open"
  log=$(iconv -f CP932 -t UTF-8 "$prog/work/log.txt")
  left=$(ls "$folder" | grep -c '^report .\.pdf$' || true)
  notStarted=$(sed -n 's/.*,  Cancelled : \([0-9]*\) not started.*/\1/p' <<< "$log" | tail -1)
  [ -n "$notStarted" ] || fail "no Cancelled line in the log: $log"
  [ "$notStarted" -ge 1 ] && [ "$notStarted" -le 5 ] || fail "$notStarted not started of 6"
  [ "$left" = "$notStarted" ] || fail "$left reports left as dropped, the log says $notStarted not started"
  case $outcome in *"残りの $notStarted 枚は処理していません"*) ;; *) fail "the outcome box does not name $notStarted: $outcome" ;; esac
  echo "ok ($notStarted of 6 not started)"
}

cp build-win/test-converters/slow.exe "$prog/xdoc2txt/xdoc2txt.exe"
batches=0
start
app=$!
drive wait "$main" 60000 || fail "no window captioned $main"
echo "-- a dropped batch, キャンセル in the progress window"
cancelled_batch button click Nelvarin 2
echo "-- a dropped batch, Esc in the progress window"
cancelled_batch escape escape Nelvarin
echo "-- a dropped batch, the dialog's close box"
cancelled_batch closebox closebox "$main"
# The close box stopped the batch, not the program.
drive wait "$main" 5000 || fail "the dialog's close box during the batch closed the dialog"
drive escape "$main"
drive gone "$main" 20000 || fail "Esc left the dialog open after the batches"
wait "$app" || true
echo "ok"
