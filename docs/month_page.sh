#!/usr/bin/env bash
# Pictures of the month page, drawn by headless Chromium without network.
# docs/month_page.png: the example reports, processed in a scratch folder
# together with a file that is no PDF (it fails, so the last run's log has a
# failure) and a report that arrives after the run (no row).
# docs/station_month.png: a station's month of about 100 reports of five kinds
# of sample (soil of several kBq beside water, milk, rice and vegetables under
# 100 Bq), one report processed three times and one given again under the
# name it already had. Its summary rows are written as the processing writes
# them (code page 932, the 52-column layout of the example summary), with a
# renamed PDF and its spectrum copy for each.
# Needs a build (scripts/build.sh); installs Debian's chromium when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if ! command -v chromium > /dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq chromium
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-month-page.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/program/xdoc2txt" "$scratch/profile"
cp build/bin/nelvarin-cli "$scratch/program/"
cp build/bin/xdoc2txt/xdoc2txt "$scratch/program/xdoc2txt/"
cp -r examples/reports examples/spectra "$scratch/"
cd "$scratch"
printf 'not a report\n' > reports/scan_0412.pdf
program/nelvarin-cli process --yes --ats-folder spectra --no-show-pdf reports > /dev/null 2>&1 || true
cp "$repo/examples/reports/report_b.pdf" reports/report_late.pdf
program/nelvarin-cli report reports --month=201204 -o page.html

# Chromium as root needs --no-sandbox; the rest keeps it off the network and
# out of the user's profile.
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$scratch/profile" --hide-scrollbars \
  --window-size=1100,1060 --screenshot="$repo/docs/month_page.png" "file://$scratch/page.html" 2> /dev/null
echo "docs/month_page.png"

station="$scratch/station"
mkdir -p "$station/program/work" "$station/reports" "$station/run"
cp "$scratch/program/nelvarin-cli" "$station/program/"
python3 - "$repo/examples/expected/_201204_summary.csv" "$station" << 'PY'
import random, sys
template, scratch = sys.argv[1], sys.argv[2]
lines = open(template, 'rb').read().decode('cp932').split('\r\n')
heading, row = lines[:2], lines[2].split(',')
random.seed(201204)
kinds = [('土壌', 800, 5200), ('水', 0, 0), ('牛乳', 3, 40), ('米', 5, 80), ('野菜', 2, 60)]
rows, names = [], []
for n in range(100):
    kind, low, high = kinds[n % 5] if n % 7 else kinds[0]
    day, hour = 1 + n * 30 // 100, 8 + n % 9
    r = list(row)
    r[0] = '2012/04/%02d' % day
    r[1] = '%02d:%02d:%02d' % (hour, (n * 7) % 60, (n * 13) % 60)
    r[2] = '1204%02d-%02d' % (day, n % 9 + 1)
    r[3] = '%s_%s地点' % (kind, 'ABCDEFG'[n % 7])
    r[38] = 'S201204%02d_%02d%s.ats' % (day, hour, r[1][3:5])
    if high == 0 or random.random() < 0.15:  # below the detection limits
        cs134, cs137 = round(random.uniform(1.5, 4), 1), round(random.uniform(1.5, 4), 1)
        r[4], r[5] = '%.1f' % (cs134 + cs137), '-'
        r[17], r[18], r[24], r[25] = '< ', str(cs137), '< ', str(cs134)
    else:
        total = round(random.uniform(low, high), 1)
        r[4], r[5] = '%.1f' % total, '%.1f' % (total * 0.08 + 1)
        r[17], r[18], r[24], r[25] = '', '%.1f' % (total * 0.55), '', '%.1f' % (total * 0.45)
    rows.append(r)
# One report dropped three times, one given again under its own name.
rows += [list(rows[10]), list(rows[10]), list(rows[42])]
out = heading + [','.join(r) for r in rows]
open(scratch + '/reports/_201204_summary.csv', 'wb').write(('\r\n'.join(out) + '\r\n').encode('cp932'))
seen = {}
for r in rows:
    base = r[2]
    k = seen.get(base, 0)
    seen[base] = k + 1
    stem = base if k == 0 else '%s_%d' % (base, k)
    for ext in ('.pdf', '.ats'):
        open(scratch + '/reports/' + stem + ext, 'wb').write(b'x')
folder = scratch + '/reports/'
log = ['20120430_00170000,OnDropFiles() In.,0',
       '20120430_00170001,DoProcess() In : %s%s_1.pdf,0' % (folder, rows[42][2]),
       '20120430_00170002,DoProcess() Out : %s%s_1.pdf,0' % (folder, rows[42][2]),
       '20120430_00170003,DoProcess() In : %sscan_0430.pdf,0' % folder,
       '20120430_00170004,## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %sscan_0430.txt,-1' % folder,
       '20120430_00170005,  FindFile : 2, ProcFile : 1,0', '20120430_00170006,OnDropFiles() Out.,0']
open(scratch + '/program/work/log.txt', 'wb').write(('\r\n'.join(log) + '\r\n').encode('cp932'))
open(scratch + '/reports/scan_0430.pdf', 'wb').write(b'x')
PY
(cd "$station" && XDG_RUNTIME_DIR="$station/run" program/nelvarin-cli report reports --month=201204 -o page.html)
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$scratch/profile" --hide-scrollbars \
  --window-size=1100,4300 --screenshot="$repo/docs/station_month.png" "file://$station/page.html" 2> /dev/null
echo "docs/station_month.png"
