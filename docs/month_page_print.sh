#!/usr/bin/env bash
# The month page as a station chief prints it: a month of 105 reports of five
# kinds of sample (soil of several kBq, milk, rice, water and vegetables,
# 23 below the detection limits, a few above their reference level, long
# sample names), printed to PDF on A4 by headless Chromium, as a station's
# "Save as PDF" does. docs/month_page_print.png is its first page; the number
# of A4 pages is printed. Rows are written as the processing writes them
# (code page 932, the 52-column layout of the example summary) with a renamed
# PDF and spectrum copy for most; a few lack their spectrum, one report was
# processed twice and the last run failed on one PDF, so that the list of
# what needs checking has entries.
# Needs a build (scripts/build.sh); installs Debian's chromium when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if ! command -v chromium > /dev/null || ! command -v pdftoppm > /dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq chromium poppler-utils
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-month-print.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
station="$scratch/station"
mkdir -p "$station/program/work" "$station/reports" "$station/run" "$scratch/profile"
cp build/bin/nelvarin-cli "$station/program/"
python3 - "$repo/examples/expected/_201204_summary.csv" "$station" << 'PY'
import random, sys
template, station = sys.argv[1], sys.argv[2]
lines = open(template, 'rb').read().decode('cp932').split('\r\n')
heading, row = lines[:2], lines[2].split(',')
random.seed(201205)
# kind, Bq range of a detected value, weight [g] range, density, place names
kinds = [('土壌', 800, 5200, (950, 1100), 1.2), ('牛乳', 5, 55, (1000, 1040), 1.03),
         ('米', 5, 95, (650, 720), 0.82), ('水', 1, 6, (1990, 2000), 1.0), ('野菜', 3, 45, (450, 600), 0.46)]
places = ['A地点', 'B地点__ほうれん草_露地栽培_第2圃場', 'C地点_北側', '第三観測点__表層_0-5cm', 'D地点', 'E地点_西']
rows = []
below = set(random.sample(range(105), 23))
for n in range(105):
    kind, low, high, (wlow, whigh), density = kinds[n % 5]
    day, hour = 1 + n * 30 // 105, 8 + n % 9
    r = list(row)
    r[0] = '2012/05/%02d' % day
    r[1] = '%02d:%02d:%02d' % (hour, (n * 7) % 60, (n * 13) % 60)
    r[2] = '1205%02d-%02d' % (day, n % 9 + 1)
    r[3] = '%s_%s' % (kind, places[n % len(places)])
    weight = round(random.uniform(wlow, whigh), 1)
    r[9] = '%.1f' % weight
    r[38] = 'S201205%02d_%02d%s.ats' % (day, hour, r[1][3:5])
    r[39] = '%.6f' % (density * random.uniform(0.9, 1.1))
    if n in below:
        cs134, cs137 = round(random.uniform(1.5, 4), 1), round(random.uniform(1.5, 4), 1)
        r[4], r[5] = '%.1f' % (cs134 + cs137), '-'
        r[17], r[18], r[24], r[25] = '< ', str(cs137), '< ', str(cs134)
    else:
        total = round(random.uniform(low, high), 1)
        r[4], r[5] = '%.1f' % total, '%.1f' % (total * 0.08 + 1)
        r[17], r[18], r[24], r[25] = '', '%.1f' % (total * 0.55), '', '%.1f' % (total * 0.45)
    rows.append(r)
rows.append(list(rows[40]))  # one report processed twice
out = heading + [','.join(r) for r in rows]
folder = station + '/reports/'
open(folder + '_201205_summary.csv', 'wb').write(('\r\n'.join(out) + '\r\n').encode('cp932'))
seen = {}
for i, r in enumerate(rows):
    k = seen.get(r[2], 0)
    seen[r[2]] = k + 1
    stem = r[2] if k == 0 else '%s_%d' % (r[2], k)
    open(folder + stem + '.pdf', 'wb').write(b'x')
    if i % 17 != 3:  # a few without their spectrum
        open(folder + stem + '.ats', 'wb').write(b'x')
for name in ('scan_0531.pdf', 'report_0530.pdf'):
    open(folder + name, 'wb').write(b'x')
log = ['20120531_00170000,OnDropFiles() In.,0',
       '20120531_00170003,DoProcess() In : %sscan_0531.pdf,0' % folder,
       '20120531_00170004,## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %sscan_0531.txt,-1' % folder,
       '20120531_00170005,  FindFile : 1, ProcFile : 0,0', '20120531_00170006,OnDropFiles() Out.,0']
open(station + '/program/work/log.txt', 'wb').write(('\r\n'.join(log) + '\r\n').encode('cp932'))
PY
(cd "$station" && XDG_RUNTIME_DIR="$station/run" program/nelvarin-cli report reports --month=201205 -o page.html)

# Chromium as root needs --no-sandbox; the rest keeps it off the network and
# out of the user's profile. Chromium's own header and footer are left off:
# the page numbers are the page's.
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$scratch/profile" --no-pdf-header-footer \
  --print-to-pdf="$scratch/page.pdf" "file://$station/page.html" 2> /dev/null
pdftoppm -f 1 -l 1 -r 90 -png -singlefile "$scratch/page.pdf" "$repo/docs/month_page_print"
pages=$(pdfinfo "$scratch/page.pdf" | sed -n 's/^Pages: *//p')
size=$(pdfinfo "$scratch/page.pdf" | sed -n 's/^Page size: *//p')
echo "docs/month_page_print.png: page 1 of $pages ($size)"
if [ -n "${KEEP_PDF:-}" ]; then cp "$scratch/page.pdf" "$KEEP_PDF"; fi  # to look at every page
