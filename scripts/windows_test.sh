#!/usr/bin/env bash
# The Windows tests under Wine, after scripts/windows.sh -DNELVARIN_TESTS=ON:
# the core's test suite by CTest (Wine as the emulator), the smoke test of
# Nelvarin.exe, nelvarin-cli.exe and xdoc2txt.exe against the Linux build
# (build/), the zip end to end on the example reports, and the installer
# (install, the entries, the station at logon, uninstall). The report PDFs of
# real producers (test/corpus/) go through the core's suite (CorpusTest) and
# the converter comparison; `test/corpus/table.sh build --windows build-win`
# shows them as a table.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-wine.XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all
trap 'wineserver -k 2> /dev/null || true; rm -rf "$prefix"' EXIT
wineboot -i > /dev/null 2>&1

echo "-- core tests under Wine"
ctest --test-dir build-win --output-on-failure -j"$(nproc)"
echo "-- Nelvarin.exe smoke test"
scripts/windows_smoke.sh "$@"
echo "-- nelvarin-cli.exe against the Linux build"
scripts/windows_cli_compare.sh
echo "-- xdoc2txt.exe against the Linux converter"
scripts/windows_converter_compare.sh
echo "-- the zip end to end on the example reports"
scripts/windows_examples.sh
echo "-- the installer: install, Send to, undo, the station at logon, uninstall"
scripts/windows_installer.sh
