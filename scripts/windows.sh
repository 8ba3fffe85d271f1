#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 into build-win/ and packs
# the program folder as build-win/Nelvarin-<version>-win64.zip:
#   Nelvarin.exe, nelvarin-cli.exe, README.txt, the licences and the
#   third-party notice (THIRD-PARTY-NOTICES.txt, licenses/), and xdoc2txt/
#   with our converter xdoc2txt.exe, its README and its source (source/).
# Everything is linked statically: the folder runs on a clean Windows. The
# converter's libraries (MuPDF...) are built from Debian's source packages
# once and then taken from a cache (scripts/windows_converter_libs.sh).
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
cp build-win/bin/Nelvarin.exe build-win/bin/nelvarin-cli.exe "$stage/"
cp build-win/bin/xdoc2txt/xdoc2txt.exe "$stage/xdoc2txt/"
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

rm -f "build-win/$name.zip"
(cd build-win/package && zip -q -r -X "../$name.zip" "$name")
echo "build-win/$name.zip ($(stat -c %s "build-win/$name.zip") bytes)"
