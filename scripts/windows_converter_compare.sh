#!/usr/bin/env bash
# The Windows converter (build-win/bin/xdoc2txt/xdoc2txt.exe, under Wine)
# against the Linux one (build/bin/xdoc2txt/xdoc2txt) on every PDF that the
# converter's tests hand to it (build/tests/converter_tests keeps them), the
# four example reports and one under a Japanese name with blanks, the report
# PDFs of real producers in test/corpus/pdf/, plus a missing file and a folder: for each, the text's bytes (or no text), the
# reason line on standard error (folder taken out), and nothing else left in
# the folder. Then the time per one-page report on both, and their ratio.
# Needs scripts/build.sh and scripts/windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-xdoc2txt.XXXXXX")
export WINEPREFIX=${WINEPREFIX:-$scratch/prefix} WINEDEBUG=-all
cleanup() { [ "$WINEPREFIX" = "$scratch/prefix" ] && wineserver -k 2> /dev/null; rm -rf "$scratch"; }
trap cleanup EXIT
wineboot -i > /dev/null 2>&1
linux=$PWD/build/bin/xdoc2txt/xdoc2txt
windows=$PWD/build-win/bin/xdoc2txt/xdoc2txt.exe
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

pdfs=$scratch/pdfs
mkdir -p "$pdfs"
XDOC2TXT_TEST_PDFS=$pdfs build/tests/converter_tests > "$scratch/tests.log" 2>&1 ||
  { tail -n 30 "$scratch/tests.log"; echo "the converter's tests fail on Linux"; exit 1; }
for f in examples/reports/*.pdf; do cp "$f" "$pdfs/example.$(basename "$f")"; done
cp examples/reports/report_a.pdf "$pdfs/測定 レポート ａ.pdf"
for f in test/corpus/pdf/*/*.pdf; do
  producer=$(basename "$(dirname "$f")")
  cp "$f" "$pdfs/corpus.$producer.$(basename "$f")"
done

status=0
for side in linux windows; do
  mkdir -p "$scratch/$side/folder.pdf"
  cp "$pdfs"/* "$scratch/$side/"
  (cd "$scratch/$side" && ls) > "$scratch/$side.before"
done
args=()
while read -r name; do args+=("$name"); done < <(cd "$pdfs" && ls)
args+=(missing.pdf folder.pdf)

(cd "$scratch/linux" && "$linux" -f "${args[@]/#/$scratch/linux/}" 2> ../linux.err) || true
winargs=()
for a in "${args[@]}"; do winargs+=("$(winpath "$scratch/windows/$a")"); done
wine "$windows" -f "${winargs[@]}" 2> "$scratch/windows.err" || true

# One reason line a file that fails, its folder taken out.
sed "s|^xdoc2txt: $scratch/linux/|xdoc2txt: |" "$scratch/linux.err" > "$scratch/linux.reasons"
tr -d '\r' < "$scratch/windows.err" | sed "s|^xdoc2txt: $(winpath "$scratch/windows/" | sed 's/[\\.|]/\\&/g')|xdoc2txt: |" \
  > "$scratch/windows.reasons"
if ! cmp -s "$scratch/linux.reasons" "$scratch/windows.reasons"; then
  echo "DIFFERENT reasons:"
  diff "$scratch/linux.reasons" "$scratch/windows.reasons" || true
  status=1
fi
texts=0
for a in "${args[@]}"; do
  t=${a%.*}.txt
  if [ -e "$scratch/linux/$t" ] || [ -e "$scratch/windows/$t" ]; then
    texts=$((texts + 1))
    cmp -s "$scratch/linux/$t" "$scratch/windows/$t" || { echo "DIFFERENT text: $t"; status=1; }
  fi
done
for side in linux windows; do (cd "$scratch/$side" && ls) > "$scratch/$side.after"; done
if ! cmp -s "$scratch/linux.after" "$scratch/windows.after"; then
  echo "DIFFERENT files left:"
  diff "$scratch/linux.after" "$scratch/windows.after" || true
  status=1
fi
echo "${#args[@]} inputs, $texts texts, $(wc -l < "$scratch/linux.reasons") refusals compared"

# Time per one-page report: the same PDF 20 times in one run (the start of
# the program and of Wine once), and one run of one report as Nelvarin starts it.
one=$scratch/one.pdf
cp examples/reports/report_a.pdf "$one"
many=()
winmany=()
for _ in $(seq 1 20); do many+=("$one") && winmany+=("$(winpath "$one")"); done
now() { date +%s.%N; }
t0=$(now); "$linux" -f "${many[@]}"; t1=$(now); "$linux" -f "$one"; t2=$(now)
wine "$windows" -f "${winmany[@]}"; t3=$(now); wine "$windows" -f "$(winpath "$one")"; t4=$(now)
awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v e="$t4" 'BEGIN {
  l = (b - a) / 20 * 1000; w = (d - c) / 20 * 1000
  printf "one-page report, in a run of 20: Linux %.1f ms, Windows under Wine %.1f ms (ratio %.2f)\n", l, w, w / l
  printf "one-page report, one run each:   Linux %.1f ms, Windows under Wine %.1f ms (ratio %.2f)\n",
    (c - b) * 1000, (e - d) * 1000, (e - d) / (c - b) }'
uptime
[ "$status" = 0 ] && echo "the Windows converter gives the Linux converter's texts and refusals"
exit "$status"
