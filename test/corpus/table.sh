#!/usr/bin/env bash
# The corpus as a station meets it: `nelvarin-cli explain` of each PDF of
# test/corpus/pdf/ against `nelvarin-cli explain` of the report's own text
# (code page 932, CR LF), one row a producer:
#   right    the PDF gives the source's record, exit status 0
#   refused  explain refuses the PDF (exit status not 0), or gives an empty
#            record (no text to read: counted apart in brackets)
#   wrong    a record that differs from the source's, exit status 0
# then the fields of each wrong PDF that differ.
#
#   test/corpus/table.sh BUILD                 the Linux programs of BUILD/bin
#   test/corpus/table.sh BUILD --windows WIN   nelvarin-cli.exe and its
#                                              converter of WIN/bin under Wine
#   --check   exit status 1 unless every PDF with text is right and every
#             PDF without is refused
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:?usage: table.sh BUILD [--windows BUILD-WIN] [--check]}
build=$(cd "$build" && pwd)
shift
windows=
check=
while [ $# -gt 0 ]; do
  case $1 in
    --windows) windows=$(cd "${2:?--windows needs a folder}" && pwd) && shift ;;
    --check) check=1 ;;
    *) echo "table.sh: unknown argument $1" >&2 && exit 2 ;;
  esac
  shift
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-corpus-table.XXXXXX")
# A program folder of our own (its work folder, its lock) for each side.
export XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_RUNTIME_DIR" "$scratch/linux/xdoc2txt" "$scratch/sources"
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() {
  if [ -n "$windows" ] && [ "$WINEPREFIX" = "$scratch/prefix" ]; then wineserver -k 2> /dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
cp "$build/bin/nelvarin-cli" "$scratch/linux/"
cp "$build/bin/xdoc2txt/xdoc2txt" "$scratch/linux/xdoc2txt/"
explain() { "$scratch/linux/nelvarin-cli" explain "$1"; }
if [ -n "$windows" ]; then
  export WINEPREFIX=${WINEPREFIX:-$scratch/prefix} WINEDEBUG=-all
  wineboot -i > /dev/null 2>&1
  mkdir -p "$scratch/windows/xdoc2txt"
  cp "$windows/bin/nelvarin-cli.exe" "$scratch/windows/"
  cp "$windows/bin/xdoc2txt/xdoc2txt.exe" "$scratch/windows/xdoc2txt/"
  explain_pdf() { wine "$scratch/windows/nelvarin-cli.exe" explain "Z:${1//\//\\}" | tr -d '\r'; }
else
  explain_pdf() { explain "$1"; }
fi

sources=("$repo"/examples/sources/*.txt "$here"/sources/*.txt)
for src in "${sources[@]}"; do
  name=$(basename "$src" .txt)
  iconv -f UTF-8 -t CP932 "$src" | sed 's/$/\r/' > "$scratch/sources/$name.txt"
  explain "$scratch/sources/$name.txt" > "$scratch/sources/$name.record"
done

echo "| Producer | right | refused | wrong (exit 0) |"
echo "|---|---|---|---|"
details=$scratch/details
: > "$details"
failed=0
while IFS=$'\t' read -r id expected description; do
  case $id in '#'* | '') continue ;; esac
  right=0 refused=0 empty=0 wrong=0
  for src in "${sources[@]}"; do
    name=$(basename "$src" .txt)
    pdf=$here/pdf/$id/$name.pdf
    status=0
    explain_pdf "$pdf" > "$scratch/record" 2> "$scratch/err" || status=$?
    if [ "$status" != 0 ]; then
      refused=$((refused + 1))
      verdict=refused
    elif cmp -s "$scratch/record" "$scratch/sources/$name.record"; then
      right=$((right + 1))
      verdict=right
    elif ! awk -F'\t' '$2 != "" && $2 != "0" { found = 1 } END { exit !found }' "$scratch/record"; then
      refused=$((refused + 1)) empty=$((empty + 1))
      verdict=refused
    else
      wrong=$((wrong + 1))
      verdict=wrong
      {
        echo "$id/$name.pdf:"
        join -t $'\t' -j 1 <(awk -F'\t' '{ print NR ":" $1 "\t" $2 }' "$scratch/record" | sort) \
          <(awk -F'\t' '{ print NR ":" $1 "\t" $2 }' "$scratch/sources/$name.record" | sort) |
          awk -F'\t' '$2 != $3 { split($1, k, ":"); print k[1] "\t  " k[2] ": \"" $2 "\", the source'"'"'s \"" $3 "\"" }' |
          sort -n | cut -f2 | awk 'NR <= 6 { print } END { if (NR > 6) print "  and " NR - 6 " more" }'
      } >> "$details"
    fi
    if { [ "$expected" = text ] && [ "$verdict" != right ]; } || { [ "$expected" = none ] && [ "$verdict" != refused ]; }; then
      failed=$((failed + 1))
    fi
  done
  shown=$refused
  [ "$empty" -gt 0 ] && shown="$refused ($empty: explain gives an empty record, exit 0)"
  echo "| ${description//|/\\|} | $right | $shown | $wrong |"
done < "$here/producers.txt"
if [ -s "$details" ]; then
  echo
  echo "Wrong records, the fields that differ:"
  cat "$details"
fi
echo
echo "$(ls "$here"/pdf/*/*.pdf | wc -l) PDFs; $failed not as expected ($([ -n "$windows" ] && echo "Windows under Wine" || echo Linux))"
[ -z "$check" ] || [ "$failed" = 0 ]
