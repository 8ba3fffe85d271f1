#!/usr/bin/env bash
# Writes the licence texts and the third-party notice of one package into a
# folder:
#   third_party_notices.sh linux OUT            the Debian package and cmake --install
#   third_party_notices.sh windows OUT LIBS     the Windows zip (LIBS: the folder
#                                               that windows_converter_libs.sh printed)
# OUT gets LICENSE.txt, LICENSE-xdoc2txt.txt, THIRD-PARTY-NOTICES.txt and
# licenses/ with the full copyright file of every library named there.
set -euo pipefail
kind=$1
out=$2
libs=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out/licenses"
cp "$root/LICENSE" "$out/LICENSE.txt"
cp "$root/converter/LICENSE" "$out/LICENSE-xdoc2txt.txt"

installed() { dpkg-query -W -f='${Version}' "$1" 2> /dev/null || echo "unknown"; }
copyright_of() {  # package, name in licenses/
  if [ -f "/usr/share/doc/$1/copyright" ]; then
    cp "/usr/share/doc/$1/copyright" "$out/licenses/$2.copyright"
  else
    echo "no copyright file of $1 on this machine" >&2
    exit 1
  fi
}
revision=$(git -C "$root" rev-parse --short=12 HEAD 2> /dev/null || echo "unknown")
[ -n "$(git -C "$root" status --porcelain --untracked-files=no 2> /dev/null)" ] && revision="$revision (with local changes)"

rows=()
row() { rows+=("$(printf '%-16s %-30s %-40s %s' "$1" "$2" "$3" "$4")"); }

case "$kind" in
  linux)
    exe=""
    # The converter carries MuPDF and the libraries it needs, linked in.
    static() {  # name, licence, Debian package, name in licenses/
      row "$1" "$(installed "$3")" "$2" "xdoc2txt (static)"
      copyright_of "$3" "$4"
    }
    static MuPDF "AGPL-3.0-or-later" libmupdf-dev mupdf
    static FreeType "FTL (or GPL-2.0-or-later)" libfreetype-dev freetype
    static jbig2dec "AGPL-3.0-or-later" libjbig2dec0-dev jbig2dec
    static libjpeg-turbo "IJG AND BSD-3-Clause AND Zlib" libjpeg62-turbo-dev libjpeg-turbo
    static OpenJPEG "BSD-2-Clause" libopenjp2-7-dev openjpeg2
    static MuJS "ISC" libmujs-dev mujs
    static Gumbo "Apache-2.0" libgumbo-dev gumbo-parser
    static libpng "Libpng" libpng-dev libpng
    static Brotli "MIT" libbrotli-dev brotli
    static zlib "Zlib" zlib1g-dev zlib
    row "GCC run-time" "$(installed libstdc++-12-dev)" "GPL-3.0-or-later WITH GCC-exception-3.1" \
      "xdoc2txt (static libstdc++, libgcc)"
    copyright_of libstdc++-12-dev gcc-runtime
    row CLI11 "$(installed libcli11-dev)" "BSD-3-Clause" "nelvarin-cli (headers)"
    copyright_of libcli11-dev cli11
    linked="The programs also use shared libraries of Debian 12 (Qt 6, the C and C++ run-time
libraries); they are separate Debian packages that this package depends on, each with its own
copyright file in /usr/share/doc."
    where="the Debian 12 source packages of the libraries above, at the versions shown
  (apt-get source mupdf, and so on)"
    ;;
  windows)
    exe=".exe"
    version() { sed -n "s/^$1 //p" "$libs/versions.txt"; }
    row MuPDF "$(version mupdf)" "AGPL-3.0-or-later" "xdoc2txt.exe"
    row FreeType "$(version freetype)" "FTL (or GPL-2.0-or-later)" "xdoc2txt.exe"
    row jbig2dec "$(version jbig2dec)" "AGPL-3.0-or-later" "xdoc2txt.exe"
    row libjpeg-turbo "$(version libjpeg-turbo)" "IJG AND BSD-3-Clause AND Zlib" "xdoc2txt.exe"
    row zlib "$(version zlib)" "Zlib" "xdoc2txt.exe"
    row "URW base35 fonts" "$(version fonts-urw-base35)" "AGPL-3.0 WITH font exception" "xdoc2txt.exe (14 standard fonts)"
    for p in mupdf freetype jbig2dec libjpeg-turbo zlib fonts-urw-base35; do cp "$libs/licenses/$p.copyright" "$out/licenses/"; done
    row CLI11 "$(installed libcli11-dev)" "BSD-3-Clause" "nelvarin-cli.exe (headers)"
    copyright_of libcli11-dev cli11
    row "GCC run-time" "$(installed gcc-mingw-w64-x86-64-posix-runtime)" \
      "GPL-3.0-or-later WITH GCC-exception-3.1" "every .exe (libstdc++, libgcc)"
    copyright_of gcc-mingw-w64-x86-64-posix-runtime gcc-runtime
    row "MinGW-w64 CRT" "$(installed mingw-w64-x86-64-dev)" "ZPL-2.1, MIT, BSD (see its file)" \
      "every .exe (start-up code, winpthreads)"
    copyright_of mingw-w64-common mingw-w64
    linked="Apart from these, the programs use only Windows' own DLLs."
    where="the Debian 12 source packages mupdf $(version mupdf), freetype $(version freetype),
  jbig2dec $(version jbig2dec), libjpeg-turbo $(version libjpeg-turbo), zlib $(version zlib)
  and fonts-urw-base35 $(version fonts-urw-base35)
  (apt-get source PACKAGE=VERSION; the same files are in the sources zip released beside
  this package, Nelvarin-VERSION-win64-sources.zip), built by scripts/windows_converter_libs.sh with
  converter/windows/CMakeLists.txt of the same revision; xdoc2txt/source/ in this
  package holds that revision of Nelvarin's source"
    ;;
  *)
    echo "usage: $0 linux|windows OUT [LIBS]" >&2
    exit 2
    ;;
esac

{
  cat << EOF
Licences of Nelvarin and of the software inside it
===================================================

Nelvarin (Nelvarin$exe, nelvarin-cli$exe and everything else except the
converter) is under the MIT licence: LICENSE.txt.

The PDF-to-text converter xdoc2txt$exe links MuPDF and is therefore under the
GNU Affero General Public License, version 3 or later: LICENSE-xdoc2txt.txt.
Nelvarin only starts it as a separate program and exchanges files with it, so
the converter's licence does not extend to the rest. A station may put any
other converter with the same command line into the folder xdoc2txt.

Libraries inside the programs of this package
---------------------------------------------
$(printf '%-16s %-30s %-40s %s' Library "Version (Debian source)" Licence "Inside")
EOF
  printf '%s\n' "${rows[@]}"
  cat << EOF

The full copyright and licence texts of each library are in licenses/ (the
library's Debian copyright file).
$linked

Corresponding source of the converter
-------------------------------------
Nelvarin revision $revision: the folder converter/ and the core library
it links (platform/, text/, report/). The libraries: $where.
EOF
} | sed 's/ *$//' > "$out/THIRD-PARTY-NOTICES.txt"
