#!/usr/bin/env bash
# The main job: sets up the machine, builds, and runs the example reports
# through nelvarin-cli in a scratch folder, then shows what happened.
# Arguments go to the build's cmake (for example -DNELVARIN_GUI=OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

scripts/setup.sh
scripts/build.sh "$@"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-examples.XXXXXX")
# The program folder is a copy of the built one, so that its work folder (log
# and settings) lands in the scratch folder too and nothing is written to build/.
mkdir -p "$scratch/program/xdoc2txt"
cp build/bin/nelvarin-cli "$scratch/program/"
cp build/bin/xdoc2txt/xdoc2txt "$scratch/program/xdoc2txt/"
cp -r examples/reports examples/spectra "$scratch/"
cd "$scratch"

# The system's files are code page 932 with CR LF; the terminal wants UTF-8.
show() { iconv -f CP932 -t UTF-8 "$1" | tr -d '\r'; }
# A few columns of a summary: date, time, number, sample, caesium, sensor
# temperature, duration, spectrum file.
summary() { show "$1" | grep -v '^--------$' | cut -d, -f1-5,7,8,39 | LC_ALL=C.UTF-8 column -s, -t | sed 's/^/  /'; }
listing() { for d in reports spectra; do echo "$d/"; ls -C -T 0 -w 100 "$d" | sed 's/^/  /'; done; }

echo
echo "== Scratch folder: $scratch"
echo "== Before"
listing

command=(program/nelvarin-cli process --yes --ats-folder spectra --no-show-pdf reports)
echo
echo "== ${command[*]}"
status=0
"${command[@]}" || status=$?
echo "(exit status $status)"

echo
echo "== After"
listing

echo
echo "== Log (program/work/log.txt)"
show program/work/log.txt | sed 's/^/  /'

for csv in reports/_*_summary.csv; do
  echo
  echo "== $csv (columns 1-5, 7, 8, 39 of 52; compare $repo/examples/expected/)"
  summary "$csv"
done

echo
echo "== program/nelvarin-cli report reports --month=201204 (open the page in a browser)"
program/nelvarin-cli report reports --month=201204 | sed 's/^/  /'
exit "$status"
