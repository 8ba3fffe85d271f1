#!/bin/sh
# Regenerates the example report PDFs and spectrum files from examples/sources.
# Usage (from the repository root, after building): examples/regenerate.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
report="$build/tools/nelvarin-make-report"
spectrum="$build/tools/nelvarin-make-spectrum"
src="$here/sources"
mkdir -p "$here/reports" "$here/spectra"
rm -f "$here/reports/"*.pdf "$here/spectra/"*.ats

# Four reports: a and b share the measurement number 120408-01 (a collision);
# c names a spectrum file that does not exist, so the search by date, time and
# duration finds spec_0409_morning.ats; d is of May, the others of April.
"$report" --created 2012-04-08T10:31:00 "$src/report_a.txt" "$here/reports/report_a.pdf"
"$report" --created 2012-04-08T14:16:00 --font-size 9 --margin-left 40 "$src/report_b.txt" "$here/reports/report_b.pdf"
"$report" --created 2012-04-09T10:01:00 --font-size 10.5 --lines-per-page 24 --no-blanks "$src/report_c.txt" "$here/reports/report_c.pdf"
"$report" --created 2012-05-10T14:11:00 --font-size 8 --margin-top 40 --lines-per-page 24 "$src/report_d.txt" "$here/reports/report_d.pdf"

# The spectra in the instrument's three encodings. TEMPERATURE stands before
# TIME where the report names its spectrum; the file that is found by search
# has TIME first, since the search needs the duration.
"$spectrum" --date "04/08/2012 10:20:30" --time 600 --temperature 23.5 --temperature-first \
  --remark "土壌 A地点" --encoding utf16 --seed 1 "$here/spectra/S20120408_102030.ats"
"$spectrum" --date "04/08/2012 13:45:01" --time 1800 --temperature 23.9 --temperature-first \
  --remark "土壌 A地点 再測定" --encoding utf8 --seed 2 "$here/spectra/S20120408_134501.ats"
"$spectrum" --date "04/09/2012 09:00:00" --time 3600 --temperature 22.1 \
  --remark "牛乳 ﾛｯﾄ 7" --encoding cp932 --seed 3 "$here/spectra/spec_0409_morning.ats"
# Same date and time as c, one second short: must never be paired.
"$spectrum" --date "04/09/2012 09:00:00" --time 3599 --temperature 22.0 \
  --remark "中断した測定" --encoding utf16 --seed 4 "$here/spectra/spec_0409_aborted.ats"
"$spectrum" --date "05/10/2012 14:00:00" --time 600 --temperature 24.8 --temperature-first \
  --remark "玄米" --encoding utf16 --seed 5 "$here/spectra/S20120510_140000.ats"
