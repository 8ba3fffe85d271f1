#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 into build-win/ and makes
# the release files:
#   build-win/Nelvarin-<version>-win64.zip, the portable program folder:
#     Nelvarin.exe, nelvarin-cli.exe, nelvarin-station.exe (the watch with an
#     icon in the notification area), README.txt, the licences and the
#     third-party notice (THIRD-PARTY-NOTICES.txt, licenses/), and xdoc2txt/
#     with our converter xdoc2txt.exe, its README and its source (source/);
#   build-win/Nelvarin-<version>-setup.exe, the same folder as an installer
#     for one user (NSIS, win/package/nelvarin.nsi);
#   build-win/Nelvarin-<version>-win64-sources.zip, the Debian source packages
#     of the libraries linked into the converter.
# Everything is linked statically: the folder runs on a clean Windows. The
# converter's libraries (MuPDF...) are built from Debian's source packages
# once and then taken from a cache (scripts/windows_converter_libs.sh).
# The release files are reproducible: every time in them is SOURCE_DATE_EPOCH
# (by default the commit's time; the programs' PE time stamp too), and two
# builds of one revision give the same bytes.
# Arguments go to cmake (for example -DNELVARIN_TESTS=ON to build the tests
# that scripts/windows_test.sh runs under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache > /dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Test discovery runs the tests under Wine at build time: a prefix of our own.
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-wine.XXXXXX")
  trap 'wineserver -k 2> /dev/null || true; rm -rf "$WINEPREFIX"' EXIT
fi
export WINEPREFIX WINEDEBUG="${WINEDEBUG:--all}"
libs=$(scripts/windows_converter_libs.sh | tail -n 1)
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DNELVARIN_WERROR=ON -DNELVARIN_GUI=OFF -DNELVARIN_CONVERTER=ON -DNELVARIN_MUPDF_PREFIX="$libs" \
  -DNELVARIN_BENCH=OFF -DNELVARIN_TESTS=OFF "${launcher[@]}" "$@" > /dev/null
cmake --build build-win -j"$(nproc)"

version=$(sed -n 's/^project(Nelvarin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="Nelvarin-$version-win64"
stage=build-win/package/$name
rm -rf build-win/package
mkdir -p "$stage/xdoc2txt"
cp build-win/bin/Nelvarin.exe build-win/bin/nelvarin-cli.exe build-win/bin/nelvarin-station.exe "$stage/"
cp build-win/bin/xdoc2txt/xdoc2txt.exe "$stage/xdoc2txt/"
# Every time inside the release files is the revision's: the PE header's that
# strip writes (binutils takes SOURCE_DATE_EPOCH), the zip entries', the
# installer's.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2> /dev/null || echo 0)}
export TZ=UTC
x86_64-w64-mingw32-strip "$stage"/*.exe "$stage"/xdoc2txt/*.exe
# Windows reads these notes in Notepad: CR LF line ends, UTF-8 with a mark.
crlf() { printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$1"; }
crlf win/package/README.txt > "$stage/README.txt"
crlf win/package/xdoc2txt_README.txt > "$stage/xdoc2txt/README.txt"
notices=build-win/notices
rm -rf "$notices"
scripts/third_party_notices.sh windows "$notices" "$libs"
(cd "$notices" && find . -type f) | while read -r f; do
  mkdir -p "$stage/$(dirname "$f")"
  crlf "$notices/$f" > "$stage/$f"
done
# The converter's corresponding source: this revision of Nelvarin (with the
# working tree's changes to tracked files, when there are any).
mkdir -p "$stage/xdoc2txt/source"
tree=$(git stash create 2> /dev/null || true)
git archive --format=tar.gz --prefix=nelvarin-source/ -o "$stage/xdoc2txt/source/nelvarin-source.tar.gz" \
  "${tree:-HEAD}"

for want in LICENSE.txt LICENSE-xdoc2txt.txt THIRD-PARTY-NOTICES.txt licenses/mupdf.copyright xdoc2txt/xdoc2txt.exe; do
  [ -s "$stage/$want" ] || { echo "missing from the package: $want" >&2; exit 1; }
done

# No DLL of the compiler may be needed.
for exe in "$stage"/*.exe "$stage"/xdoc2txt/*.exe; do
  if x86_64-w64-mingw32-objdump -p "$exe" | grep -iE 'DLL Name: (libstdc|libgcc|libwinpthread)'; then
    echo "$exe needs a MinGW DLL" >&2
    exit 1
  fi
done

stamp() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }
# The same bytes in any order of the file system and with any umask.
pack() {  # zip, folder in the current folder
  rm -f "$1"
  find "$2" -print0 | LC_ALL=C sort -z | xargs -0 zip -q -X -D "$1"
}
chmod -R u=rwX,go=rX "$stage"
stamp "$stage"
(cd build-win/package && pack "../$name.zip" "$name")
echo "build-win/$name.zip ($(stat -c %s "build-win/$name.zip") bytes)"

# The source packages of the converter's libraries, as the archive served them.
sources_name="Nelvarin-$version-win64-sources"
sources=build-win/package/$sources_name
mkdir -p "$sources"
src_cache=${NELVARIN_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nelvarin-win}/sources
while read -r package full; do
  dsc="$src_cache/${package}_${full#*:}.dsc"
  [ -f "$dsc" ] || { echo "missing source package $dsc" >&2; exit 1; }
  cp "$dsc" "$sources/"
  # The files the .dsc lists (orig and debian tarballs).
  sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$dsc" | while read -r f; do
    cp "$src_cache/$f" "$sources/"
  done
done < "$libs/versions.txt"
crlf win/package/SOURCES.txt > "$sources/README.txt"
chmod -R u=rwX,go=rX "$sources"
stamp "$sources"
(cd build-win/package && pack "../$sources_name.zip" "$sources_name")
echo "build-win/$sources_name.zip ($(stat -c %s "build-win/$sources_name.zip") bytes)"

# The installer: the same program folder, for one user.
installer="build-win/Nelvarin-$version-setup.exe"
rm -f "$installer"
quad=$(echo "$version.0.0.0" | cut -d. -f1-4)
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION_QUAD="$quad" -DSTAGE="$PWD/$stage" -DOUTFILE="$PWD/$installer" \
  win/package/nelvarin.nsi > build-win/makensis.log || { cat build-win/makensis.log >&2; exit 1; }
echo "$installer ($(stat -c %s "$installer") bytes)"
