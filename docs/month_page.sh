#!/usr/bin/env bash
# A picture of the month page for the example reports, drawn by headless
# Chromium without network: docs/month_page.png. The examples are processed in
# a scratch folder together with a file that is no PDF (it fails, so the last
# run's log has a failure) and a report that arrives after the run (no row).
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
