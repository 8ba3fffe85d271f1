#!/usr/bin/env bash
# MuPDF and the libraries it needs for the Windows converter (and the 14
# standard PDF fonts from the URW fonts), built with mingw-w64 from Debian's
# source packages (apt-get source, from the same
# archive as every other package). Prints the folder that holds them
# (include/, lib/, versions.txt, licenses/) as its last line.
#
# A build is kept in build-win/converter-libs/ and in a cache outside the
# clone ($NELVARIN_WIN_CACHE, by default ~/.cache/nelvarin-win), keyed by the
# source packages' versions, the build description and the compiler, so that
# another clone or CI on the same machine does not build it again.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(mupdf freetype jbig2dec libjpeg-turbo zlib fonts-urw-base35)
cache=${NELVARIN_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nelvarin-win}
local_cache=build-win/converter-libs
sources=$cache/sources
mkdir -p "$sources" "$local_cache"
log() { echo "converter libraries: $*" >&2; }
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# deb-src entries for the suites of the machine's deb entries.
if ! apt-cache showsrc mupdf 2> /dev/null | grep '^Version:' > /dev/null; then
  log "adding deb-src entries beside the deb entries"
  list=/etc/apt/sources.list.d/nelvarin-deb-src
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    case "$f" in "$list.sources" | *.disabled*) continue ;; esac
    sed -e 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$f" >> "$tmp"
    echo >> "$tmp"
  done
  grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2> /dev/null |
    sed 's/^deb /deb-src /' > "$tmp.list" || true
  "${as_root[@]}" install -m 644 "$tmp" "$list.sources"
  [ -s "$tmp.list" ] && "${as_root[@]}" install -m 644 "$tmp.list" "$list.list"
  rm -f "$tmp" "$tmp.list"
  "${as_root[@]}" apt-get update -qq
fi

# The newest version of each source package that the archive serves whole
# (a security update's files can be missing from a mirror: the version
# before it is taken then).
declare -A dsc
for p in "${packages[@]}"; do
  found=
  for v in $(apt-cache showsrc "$p" | sed -n 's/^Version: //p' | sort -u | sort -rV); do
    file="${p}_${v#*:}.dsc"
    if [ ! -f "$sources/$file" ]; then
      (cd "$sources" && apt-get source -qq --download-only "$p=$v" > /dev/null 2>&1) || continue
    fi
    [ -f "$sources/$file" ] && found=$file && break
  done
  [ -n "$found" ] || { log "cannot fetch the source package $p"; exit 1; }
  dsc[$p]=$found
done

compiler=$(x86_64-w64-mingw32-gcc-posix --version | head -n 1)
versions=$(for p in "${packages[@]}"; do echo "$p $(sed -n 's/^Version: //p' "$sources/${dsc[$p]}")"; done)
key=$({
  echo "$versions"
  echo "$compiler"
  cat "$0" cmake/mingw-w64.cmake converter/windows/CMakeLists.txt converter/windows/no_harfbuzz/*
} | sha256sum | cut -c1-16)

if [ -f "$local_cache/$key/lib/libmupdf.a" ]; then
  echo "$PWD/$local_cache/$key"
  exit 0
fi
if [ ! -f "$cache/$key/lib/libmupdf.a" ]; then
  log "building $key from: $(echo "$versions" | tr '\n' ' ')"
  work=$(mktemp -d "$cache/build.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  declare -A src
  for p in "${packages[@]}"; do
    (cd "$work" && dpkg-source --no-check -x "$sources/${dsc[$p]}" "$p" > /dev/null)
    src[$p]=$work/$p
  done
  prefix=$work/prefix
  mkdir -p "$prefix/lib" "$prefix/include" "$prefix/licenses"
  jobs=$(nproc)
  toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release)

  # libjpeg-turbo by its own build, the decoder library only, without SIMD
  # (images are never decoded for text; the library must only be there).
  cmake -S "${src[libjpeg-turbo]}" -B "$work/jpeg" "${toolchain[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DWITH_SIMD=OFF -DENABLE_SHARED=OFF \
    -DWITH_TURBOJPEG=OFF -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections" > "$work/jpeg.log" 2>&1 ||
    { cat "$work/jpeg.log" >&2; exit 1; }
  cmake --build "$work/jpeg" -j"$jobs" --target jpeg-static >> "$work/jpeg.log" 2>&1 ||
    { tail -n 30 "$work/jpeg.log" >&2; exit 1; }
  cp "$work/jpeg/libjpeg.a" "$prefix/lib/"
  cp "${src[libjpeg-turbo]}"/{jpeglib.h,jmorecfg.h,jerror.h} "$work/jpeg/jconfig.h" "$prefix/include/"

  cmake -S converter/windows -B "$work/libs" "${toolchain[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DMUPDF_SRC="${src[mupdf]}" -DFREETYPE_SRC="${src[freetype]}" -DZLIB_SRC="${src[zlib]}" \
    -DJBIG2DEC_SRC="${src[jbig2dec]}" -DJPEG_PREFIX="$prefix" -DURW_FONTS_SRC="${src[fonts-urw-base35]}" \
    > "$work/libs.log" 2>&1 ||
    { cat "$work/libs.log" >&2; exit 1; }
  cmake --build "$work/libs" -j"$jobs" >> "$work/libs.log" 2>&1 || { tail -n 30 "$work/libs.log" >&2; exit 1; }
  cmake --install "$work/libs" >> "$work/libs.log" 2>&1

  # What the notices need: each library's version and its Debian copyright
  # file, which holds the licence texts of all its parts.
  echo "$versions" > "$prefix/versions.txt"
  for p in "${packages[@]}"; do cp "${src[$p]}/debian/copyright" "$prefix/licenses/$p.copyright"; done
  rm -rf "$cache/$key"
  mv "$prefix" "$cache/$key"
fi
rm -rf "$local_cache/$key.tmp"
cp -r "$cache/$key" "$local_cache/$key.tmp"
mv "$local_cache/$key.tmp" "$local_cache/$key"
echo "$PWD/$local_cache/$key"
