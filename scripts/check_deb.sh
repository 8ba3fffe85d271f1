#!/usr/bin/env bash
# Builds the Debian package from build/ and checks it without installing it:
# its file list, its dependencies (Debian's package names, nothing from the
# build), that apt would install it here, and that the programs it carries
# work from a scratch root (dpkg -x): nelvarin-cli processes the examples with
# the packaged converter and gives the expected summaries.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

rm -f build/nelvarin_*.deb
(cd build && cpack -G DEB > /dev/null)
deb=$(ls build/nelvarin_*.deb)
echo "-- $deb ($(du -h "$deb" | cut -f1))"

fail=0
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for want in ./usr/lib/nelvarin/nelvarin ./usr/lib/nelvarin/nelvarin-cli ./usr/lib/nelvarin/xdoc2txt/xdoc2txt \
  ./usr/bin/nelvarin ./usr/bin/nelvarin-cli ./usr/share/applications/nelvarin.desktop \
  ./usr/share/icons/hicolor/48x48/apps/nelvarin.png ./usr/lib/systemd/user/nelvarin-watch.service \
  ./usr/share/doc/nelvarin/watch.env ./usr/share/doc/nelvarin/copyright ./usr/share/doc/nelvarin/LICENSE.txt \
  ./usr/share/doc/nelvarin/LICENSE-xdoc2txt.txt ./usr/share/doc/nelvarin/THIRD-PARTY-NOTICES.txt \
  ./usr/share/doc/nelvarin/licenses/mupdf.copyright ./usr/share/doc/nelvarin/changelog.gz \
  ./usr/share/man/man1/nelvarin.1.gz ./usr/share/man/man1/nelvarin-cli.1.gz ./usr/share/lintian/overrides/nelvarin; do
  grep -qx -- "$want" <<< "$files" || { echo "missing from the package: $want"; fail=1; }
done
# Nothing of the build's own: no tests, tools, work folder or build paths.
if grep -E 'test|work/|/tools/|\.a$|\.h$' <<< "$files"; then echo "unexpected files in the package"; fail=1; fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "-- Depends: $depends"
for want in libqt6widgets6 qt6-qpa-plugins libc6; do
  grep -q "\b$want\b" <<< "$depends" || { echo "missing dependency: $want"; fail=1; }
done
if grep -q -- '-dev\b' <<< "$depends"; then echo "a development package among the dependencies"; fail=1; fi
apt-get install --simulate "./$deb" > /dev/null || { echo "apt would not install $deb"; fail=1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
cp -r examples/reports examples/spectra "$scratch/"
mkdir -p "$scratch/run"
(cd "$scratch" && XDG_RUNTIME_DIR="$scratch/run" XDG_STATE_HOME="$scratch/state" root/usr/bin/nelvarin-cli process --yes --no-show-pdf \
  --ats-folder spectra reports > out.txt 2>&1) || { echo "the packaged nelvarin-cli failed:"; cat "$scratch/out.txt"; fail=1; }
for expected in examples/expected/*_summary.csv; do
  cmp -s "$expected" "$scratch/reports/$(basename "$expected")" ||
    { echo "summary differs from $expected"; fail=1; }
done
# The installed program never writes into its own folder, even as root.
test ! -e "$scratch/root/usr/lib/nelvarin/work" || { echo "a work folder beside the packaged program"; fail=1; }
test -d "$scratch/state/nelvarin/work" || { echo "no work folder in the state folder"; fail=1; }
dpkg-deb -f "$deb" Recommends | grep -q qt6-translations-l10n || { echo "qt6-translations-l10n not recommended"; fail=1; }
dpkg-deb -f "$deb" Description | grep -q ';' && { echo "a semicolon in the description"; fail=1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/nelvarin-watch.service | grep -qx 'ExecStart=/usr/bin/nelvarin-cli watch --quiet ${INBOX} --into ${ARCHIVE} $OPTIONS' ||
  { echo "the unit does not start /usr/bin/nelvarin-cli"; fail=1; }
# "Open with" offers the dialog for a PDF.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/nelvarin.desktop | grep -qx 'MimeType=application/pdf;' ||
  { echo "the desktop entry does not take PDFs"; fail=1; }
# Debian's own check of the package: no error and no warning (the converter's
# linked-in libraries are overridden with their reason in the package).
lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2> >(grep -v 'root privileges' >&2) ||
  { echo "lintian found what is above"; fail=1; }
((fail == 0)) && echo "-- the package is complete and its nelvarin-cli processes the examples"
exit $fail
