#!/usr/bin/env bash
# Soak of `nelvarin-cli watch`: the watch runs for at least MINUTES (10) while
# another process drops REPORTS (300) report PDFs into its inbox at random
# times, some written slowly in pieces, some with measurement numbers that
# clash. Afterwards every report must lie in the archive processed exactly
# once, with its spectrum copy, and the summary must have exactly one row per
# report. Not a unit test: it takes its minutes. Prints its figures.
#
# Usage (after scripts/build.sh): scripts/soak_watch.sh [BUILD_DIR]
# Environment: REPORTS, MINUTES, SEED, SETTLE (seconds), KEEP=1 keeps the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
reports=${REPORTS:-300}
minutes=${MINUTES:-10}
settle=${SETTLE:-5}
RANDOM=${SEED:-12}

root=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-soak-XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{prog,inbox,archive,spectra,staging,run,sources}
cp -r "$build/bin/nelvarin-cli" "$build/bin/xdoc2txt" "$root/prog/"
export XDG_RUNTIME_DIR="$root/run"

# The reports: report_a of the examples with its number, time and spectrum
# changed; every tenth report takes the number of the one before it.
echo "== making $reports reports and their spectra"
template=examples/sources/report_a.txt
for ((i = 1; i <= reports; i++)); do
  number=$(printf 'SOAK-%04d' "$i")
  ((i % 10 == 0)) && number=$(printf 'SOAK-%04d' $((i - 1)))
  hh=$((8 + i / 60)) mm=$((i % 60))
  time=$(printf '%02d時%02d分%02d秒' "$hh" "$mm" "$((i % 7))")
  spectrum=$(printf 'S20120415_%02d%02d%02d.ats' "$hh" "$mm" "$((i % 7))")
  sed -e "s/^測定日時 : .*/測定日時 : 2012年04月15日 $time/" -e "s/^測定Ｎｏ : .*/測定Ｎｏ : $number/" \
    -e "s/^スペクトル解析結果 : [^ ]*/スペクトル解析結果 : $spectrum/" "$template" > "$root/sources/$i.txt"
  "$build/tools/nelvarin-make-report" "$root/sources/$i.txt" "$root/staging/$(printf 'report_%04d.pdf' "$i")"
  "$build/tools/nelvarin-make-spectrum" --date "$(printf '04/15/2012 %02d:%02d:%02d' "$hh" "$mm" "$((i % 7))")" \
    --time 600 --temperature 23.5 --seed "$i" "$root/spectra/$spectrum"
done
(cd "$root/staging" && md5sum -- *.pdf | awk '{print $1}' | sort) > "$root/staged.md5"

echo "== watching for at least $minutes minutes"
"$root/prog/nelvarin-cli" watch "$root/inbox" --into "$root/archive" --settle="$settle" \
  --ats-folder="$root/spectra" --rename=number --duplicate=branch --no-per-report-csv \
  > "$root/watch.out" 2> "$root/watch.err" &
watch_pid=$!
started=$(date +%s)
sleep 1

# The dropper: a random pause (0 to 3.4 s) before each report; one in six is
# written in five pieces a second apart, the rest are copied in one go (one in
# three of those through a temporary name and a rename, as many programs
# write). Spread over about nine minutes for 300 reports.
slow=0
for ((i = 1; i <= reports; i++)); do
  name=$(printf 'report_%04d.pdf' "$i")
  sleep "$((RANDOM % 35 / 10)).$((RANDOM % 10))"
  if ((RANDOM % 6 == 0)); then
    slow=$((slow + 1))
    size=$(stat -c %s "$root/staging/$name")
    piece=$((size / 5 + 1))
    for ((k = 0; k < 5; k++)); do
      dd if="$root/staging/$name" of="$root/inbox/$name" bs="$piece" skip="$k" seek="$k" count=1 \
        conv=notrunc status=none
      sleep 1
    done &
  elif ((RANDOM % 3 == 0)); then
    cp "$root/staging/$name" "$root/inbox/.$name.part" && mv "$root/inbox/.$name.part" "$root/inbox/$name"
  else
    cp "$root/staging/$name" "$root/inbox/$name"
  fi
done
wait_writers=$(jobs -p | grep -v "^$watch_pid\$" || true)
for p in $wait_writers; do wait "$p"; done
dropped=$(date +%s)

# Until the inbox is empty and every report is through, and the minutes are full.
while [ -n "$(ls -A "$root/inbox")" ] || (($(grep -c '^.* processed \| failed ' "$root/watch.out" "$root/watch.err" |
  awk -F: '{s += $2} END {print s}') < reports)); do
  sleep 1
  if (($(date +%s) - dropped > 300)); then echo "not through 5 minutes after the last drop" >&2; break; fi
done
while (($(date +%s) - started < minutes * 60)); do sleep 5; done
peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$watch_pid/status")
kill -TERM "$watch_pid"
status=0
wait "$watch_pid" || status=$?
ended=$(date +%s)

echo "== checks"
fail=0
check() {
  if [ "$2" = "$3" ]; then echo "ok   $1: $2"; else echo "FAIL $1: $2, expected $3"; fail=1; fi
}
check "watch exit status" "$status" 0
check "files left in the inbox" "$(ls -A "$root/inbox" | wc -l)" 0
check "PDFs in the archive" "$(ls "$root/archive" | grep -c '\.pdf$')" "$reports"
check "spectrum copies in the archive" "$(ls "$root/archive" | grep -c '\.ats$')" "$reports"
check "texts left in the archive" "$(ls "$root/archive" | grep -c '\.txt$' || true)" 0
check "failure list" "$(test -e "$root/archive/_failed.txt" && wc -l < "$root/archive/_failed.txt" || echo none)" none
check "summary files" "$(ls "$root/archive" | grep -c '_summary\.csv$')" 1
summary="$root/archive/_201204_summary.csv"
check "summary rows" "$(tail -n +3 "$summary" | wc -l)" "$reports"
check "distinct measurement times among the rows" "$(tail -n +3 "$summary" | cut -d, -f1,2 | sort -u | wc -l)" "$reports"
check "'processed' lines" "$(grep -c ' processed ' "$root/watch.out")" "$reports"
check "reports processed twice" "$(grep ' processed ' "$root/watch.out" | awk '{print $3}' | sort | uniq -d | wc -l)" 0
(cd "$root/archive" && md5sum -- *.pdf | awk '{print $1}' | sort) > "$root/archived.md5"
check "archived PDFs byte for byte the dropped ones" "$(cmp -s "$root/staged.md5" "$root/archived.md5" && echo same || echo differ)" same
log=$(iconv -f CP932 -t UTF-8 "$root/prog/work/log.txt")
check "log: DoProcess In" "$(grep -c 'DoProcess() In' <<< "$log")" "$reports"
check "log: DoProcess Out" "$(grep -c 'DoProcess() Out' <<< "$log")" "$reports"

echo "== figures"
echo "reports dropped:            $reports ($slow written slowly in five pieces)"
echo "branch names (clashes):     $(ls "$root/archive" | grep -c '_[0-9]*\.pdf$')"
echo "watch ran:                  $((ended - started)) s (dropping took $((dropped - started)) s)"
echo "settle time:                $settle s"
echo "peak memory of the watch:   ${peak_kb} kB"
echo "stderr lines of the watch:  $(wc -l < "$root/watch.err")"
sed 's/^/  /' "$root/watch.err" | sort | uniq -c | sort -rn | head -5
[ "${KEEP:-0}" = 1 ] && echo "kept: $root"
exit $fail
