#!/usr/bin/env bash
# Processes the bundled examples' report texts with the Linux nelvarin-cli
# (build/) and with nelvarin-cli.exe under Wine (build-win/), each through the
# test converter that copies a "PDF" to its text, and compares what they
# leave: the file names, the bytes of every CSV and spectrum copy, and the log
# lines (time stamps and the run's own folder taken out, separators made one).
# Needs scripts/build.sh and scripts/windows.sh -DNELVARIN_TESTS=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-compare.XXXXXX")
export WINEPREFIX=${WINEPREFIX:-$scratch/prefix} WINEDEBUG=-all
cleanup() { [ "$WINEPREFIX" = "$scratch/prefix" ] && wineserver -k 2> /dev/null; rm -rf "$scratch"; }
trap cleanup EXIT
wineboot -i > /dev/null 2>&1
# A lock of its own: a Nelvarin the user has running must not stop the Linux run.
export XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_RUNTIME_DIR"

setup() {  # folder program converter
  mkdir -p "$1/prog/xdoc2txt" "$1/reports"
  cp "$2" "$1/prog/"
  cp "$3" "$1/prog/xdoc2txt/$(basename "$3" | sed 's/^copy/xdoc2txt/')"
  cp -r examples/spectra "$1/spectra"
  # The converter's text is code page 932 with CR LF.
  for f in examples/sources/*.txt; do
    iconv -f UTF-8 -t CP932 "$f" | sed 's/$/\r/' > "$1/reports/$(basename "$f" .txt).pdf"
  done
}
setup "$scratch/linux" build/bin/nelvarin-cli build/test-converters/copy
setup "$scratch/windows" build-win/bin/nelvarin-cli.exe build-win/test-converters/copy.exe

(cd "$scratch/linux" && prog/nelvarin-cli process --yes --ats-folder spectra --no-show-pdf reports > out.txt 2> err.txt) ||
  echo "linux: exit status $?" >> "$scratch/linux/status"
(cd "$scratch/windows" && wine prog/nelvarin-cli.exe process --yes --ats-folder spectra --no-show-pdf reports \
  > out.txt 2> err.txt) || echo "windows: exit status $?" >> "$scratch/windows/status"

# The log without time stamps, in UTF-8, with the run's folder as ROOT and
# every separator a slash.
log() {  # folder root-as-the-program-sees-it
  iconv -f CP932 -t UTF-8 "$1/prog/work/log.txt" | tr -d '\r' | cut -d' ' -f3- |
    sed "s|$(printf '%s' "$2" | sed 's/[\\.|]/\\&/g')|ROOT|g" | tr '\\' '/'
}
status=0
compare() {  # what, linux-file, windows-file
  if ! cmp -s "$2" "$3"; then
    echo "DIFFERENT: $1"
    diff <(od -c "$2") <(od -c "$3") | head -20 || true
    diff "$2" "$3" | head -10 || true
    status=1
  fi
}
(cd "$scratch/linux/reports" && ls) > "$scratch/linux/names"
(cd "$scratch/windows/reports" && ls) > "$scratch/windows/names"
compare "names in reports/" "$scratch/linux/names" "$scratch/windows/names"
while read -r name; do
  [ -f "$scratch/windows/reports/$name" ] && compare "reports/$name" "$scratch/linux/reports/$name" "$scratch/windows/reports/$name"
done < "$scratch/linux/names"
log "$scratch/linux" "$scratch/linux" > "$scratch/linux/log"
log "$scratch/windows" "$(winepath -w "$scratch/windows")" > "$scratch/windows/log"
compare "log lines" "$scratch/linux/log" "$scratch/windows/log"
for side in linux windows; do
  sed "s/^$side: //" "$scratch/$side/status" > "$scratch/$side/status.txt" 2> /dev/null || : > "$scratch/$side/status.txt"
  tr -d '\r' < "$scratch/$side/out.txt" > "$scratch/$side/out"
done
compare "exit status" "$scratch/linux/status.txt" "$scratch/windows/status.txt"
compare "standard output" "$scratch/linux/out" "$scratch/windows/out"

echo "$(wc -l < "$scratch/linux/names") files, $(wc -l < "$scratch/linux/log") log lines compared"
[ "$status" = 0 ] && echo "same files, CSV bytes and log lines on Linux and under Wine"
exit "$status"
