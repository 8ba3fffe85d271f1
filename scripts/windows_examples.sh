#!/usr/bin/env bash
# The Windows package end to end under Wine, with nothing but what the zip
# holds (its own converter xdoc2txt\xdoc2txt.exe): the bundled example
# reports, under names with blanks in a folder with blanks, processed
#   - by nelvarin-cli.exe process, and
#   - by Nelvarin.exe started with one report at a time (its one-shot start),
# must leave the names, spectrum copies and summaries of examples/expected
# byte for byte. A report whose name code page 932 cannot hold fails with
# the same exit status and message as on Linux (build/).
# Needs scripts/windows.sh (the zip) and scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
if [ -z "${NELVARIN_EXAMPLES_IN_X:-}" ]; then
  export NELVARIN_EXAMPLES_IN_X=1
  exec xvfb-run -a -s '-screen 0 1280x900x24' "$0" "$@"
fi
zip=$(ls build-win/Nelvarin-*-win64.zip)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-examples.XXXXXX")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
export XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_RUNTIME_DIR"
cleanup() { wineserver -k 2> /dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
wineboot -i > /dev/null 2>&1
fail() { echo "FAIL: $*" >&2; exit 1; }
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

unzip -q "$zip" -d "$scratch"
prog=$(ls -d "$scratch"/Nelvarin-*-win64)
[ -f "$prog/xdoc2txt/xdoc2txt.exe" ] || fail "no xdoc2txt.exe in the zip"

# What the four examples must leave: the expected summaries, the new names,
# and each spectrum copy equal to the file it pairs with.
expected_names="120408-01.ats 120408-01.pdf 120408-01_1.ats 120408-01_1.pdf 120510-01.ats 120510-01.pdf \
_201204_summary.csv _201205_summary.csv AB_120409-02.ats AB_120409-02.pdf"
check() {  # what folder
  local names
  names=$(cd "$2" && ls | LC_ALL=C sort | tr '\n' ' ')
  [ "$names" = "$(tr ' ' '\n' <<< "$expected_names" | LC_ALL=C sort | tr '\n' ' ')" ] ||
    fail "$1: the folder holds: $names; log: $(iconv -f CP932 -t UTF-8 "$prog/work/log.txt" 2> /dev/null | tail -n 5)"
  for csv in examples/expected/*_summary.csv; do
    cmp -s "$csv" "$2/$(basename "$csv")" || fail "$1: $(basename "$csv") differs from examples/expected"
  done
  cmp -s examples/spectra/S20120408_102030.ats "$2/120408-01.ats" || fail "$1: spectrum copy of report_a"
  cmp -s examples/spectra/S20120408_134501.ats "$2/120408-01_1.ats" || fail "$1: spectrum copy of report_b"
  cmp -s examples/spectra/spec_0409_morning.ats "$2/AB_120409-02.ats" || fail "$1: spectrum copy of report_c"
  cmp -s examples/spectra/S20120510_140000.ats "$2/120510-01.ats" || fail "$1: spectrum copy of report_d"
  cmp -s examples/reports/report_a.pdf "$2/120408-01.pdf" || fail "$1: report_a under its new name"
  cmp -s examples/reports/report_b.pdf "$2/120408-01_1.pdf" || fail "$1: report_b under its new name"
  cmp -s examples/reports/report_c.pdf "$2/AB_120409-02.pdf" || fail "$1: report_c under its new name"
  cmp -s examples/reports/report_d.pdf "$2/120510-01.pdf" || fail "$1: report_d under its new name"
}
reports() {  # folder: the examples under names with blanks, in name order
  mkdir -p "$1"
  cp examples/reports/report_a.pdf "$1/report a 1.pdf"
  cp examples/reports/report_b.pdf "$1/report b 1.pdf"
  cp examples/reports/report_c.pdf "$1/report c 1.pdf"
  cp examples/reports/report_d.pdf "$1/report d 1.pdf"
}
cp -r examples/spectra "$scratch/spectra folder"

echo "-- nelvarin-cli.exe process with the bundled converter"
cli="$scratch/cli/report folder"
reports "$cli"
(cd "$scratch" && wine "$prog/nelvarin-cli.exe" process --yes --no-show-pdf \
  --ats-folder "$(winpath "$scratch/spectra folder")" "$(winpath "$cli")" > cli.out 2>&1) ||
  fail "nelvarin-cli.exe: $(tr -d '\r' < "$scratch/cli.out")"
check nelvarin-cli.exe "$cli"
echo "ok"

echo "-- Nelvarin.exe, one report at a time from the command line"
# The settings as the dialog would save them: the spectrum folder, pairing
# on, names by measurement number with branch numbers, no PDF shown.
mkdir -p "$prog/work"
# A station of its own: the runs of the command line above produced these
# very PDFs, and a report counted before would be asked about.
rm -rf "$prog/work/runs"
{
  printf '%s\\' "$(winpath "$scratch/spectra folder")" | iconv -f UTF-8 -t CP932
} > "$scratch/folder.cp932"
head -c 1024 /dev/zero > "$prog/work/Nelvarin.pref"
dd if="$scratch/folder.cp932" of="$prog/work/Nelvarin.pref" conv=notrunc status=none
printf '\x00\x01\x00\x00\x00\x00' >> "$prog/work/Nelvarin.pref"
dialog="$scratch/dialog/report folder"
reports "$dialog"
for r in a b c d; do
  timeout 120 wine "$prog/Nelvarin.exe" "$(winpath "$dialog/report $r 1.pdf")" ||
    fail "Nelvarin.exe with report $r: exit status $?"
done
check Nelvarin.exe "$dialog"
echo "ok"

echo "-- a name that code page 932 cannot hold, as on Linux"
for side in linux windows; do
  mkdir -p "$scratch/$side-odd"
  cp examples/reports/report_a.pdf "$scratch/$side-odd/report 😀.pdf"
done
linux_status=0
(cd "$scratch" && "$repo/build/bin/nelvarin-cli" process --yes --no-show-pdf --no-pairing linux-odd \
  > linux-odd.out 2>&1) || linux_status=$?
windows_status=0
(cd "$scratch" && wine "$prog/nelvarin-cli.exe" process --yes --no-show-pdf --no-pairing windows-odd \
  > windows-odd.out 2>&1) || windows_status=$?
[ "$linux_status" = "$windows_status" ] || fail "exit status $windows_status under Wine, $linux_status on Linux"
[ "$windows_status" != 0 ] || fail "a name outside code page 932 was processed"
[ -f "$scratch/windows-odd/report 😀.pdf" ] || fail "the report with the odd name is gone"
echo "ok (exit status $windows_status; Linux: $(tail -n 1 "$scratch/linux-odd.out");" \
  "Windows: $(tr -d '\r' < "$scratch/windows-odd.out" | tail -n 1))"
echo "the package processes the examples end to end with its own converter"
