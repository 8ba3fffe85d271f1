#!/usr/bin/env bash
# Lays out every report text (examples/sources/*.txt, test/corpus/sources/*.txt)
# with every producer of producers.txt into test/corpus/pdf/<producer>/<report>.pdf
# (or into the folder given as the first argument), then prints each
# producer's version and how its PDFs hold their fonts. The PDFs are checked
# in: the tests read them and never run a producer, so neither CI nor a
# developer needs these packages, only whoever makes the corpus again:
#
#   apt-get install python3-reportlab python3-cairo chromium wkhtmltopdf \
#     libreoffice-writer-nogui paps ghostscript fonts-ipafont-gothic \
#     fonts-ipafont-mincho poppler-utils
#
# A run makes new files even from the same texts (time stamps, subset tags,
# document ids): rerun it only when a text or a producer changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${1:-$here/pdf}
python=/usr/bin/python3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The browsers and the office suite keep profiles and sockets: all of them in
# the scratch folder, none in the user's home.
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run TZ=UTC LC_ALL=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

sources=("$repo"/examples/sources/*.txt "$here"/sources/*.txt)
producers=$(grep -v '^#' "$here/producers.txt" | cut -f1)
for p in $producers; do
  rm -rf "${out:?}/$p"
  mkdir -p "$out/$p"
done

for src in "${sources[@]}"; do
  name=$(basename "$src" .txt)
  echo "-- $name"
  for mode in cid-lines:reportlab_cid_gothic_lines cid-columns:reportlab_cid_mincho_columns \
    ttf-lines:reportlab_ipapgothic_lines; do
    "$python" "$here/reportlab_report.py" "${mode%%:*}" "$src" "$out/${mode#*:}/$name.pdf"
  done
  "$python" "$here/cairo_report.py" "$src" "$out/cairo_ipamincho/$name.pdf"
  for font in IPAGothic IPAPGothic; do
    lower=$(tr 'A-Z' 'a-z' <<< "$font")
    page=$scratch/$name.$lower.html
    "$python" "$here/html_report.py" "$src" "$font" "$page"
    # Neither a header nor a footer (date, title, address, page number).
    chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer \
      --user-data-dir="$scratch/chromium" --print-to-pdf="$out/chromium_$lower/$name.pdf" \
      "file://$page" > "$scratch/chromium.log" 2>&1 ||
      { cat "$scratch/chromium.log" >&2; exit 1; }
    wkhtmltopdf --quiet -s A4 -T 14mm -B 14mm -L 16mm -R 16mm --encoding utf-8 \
      "$page" "$out/wkhtmltopdf_$lower/$name.pdf"
  done
  # paps draws every glyph as an outline: the PDF holds no text at all.
  paps --font="IPAGothic 9" --paper=a4 "$src" > "$scratch/$name.ps"
  ps2pdf -sPAPERSIZE=a4 "$scratch/$name.ps" "$out/paps_ghostscript/$name.pdf"
done

# LibreOffice Writer opens each text file through its text import filter
# (UTF-8, LF line ends, the font IPAGothic, Japanese) and exports it as PDF.
echo "-- LibreOffice Writer"
mkdir -p "$scratch/lo"
for src in "${sources[@]}"; do cp "$src" "$scratch/lo/"; done
soffice -env:UserInstallation="file://$scratch/lo-profile" --headless \
  --infilter="Text (encoded):UTF8,LF,IPAGothic,ja-JP" --convert-to pdf:writer_pdf_Export \
  --outdir "$out/libreoffice_writer" "$scratch"/lo/*.txt > "$scratch/lo.log" 2>&1 ||
  { cat "$scratch/lo.log" >&2; exit 1; }

status=0
for p in $producers; do
  for src in "${sources[@]}"; do
    [ -s "$out/$p/$(basename "$src" .txt).pdf" ] || { echo "missing: $p/$(basename "$src" .txt).pdf" >&2; status=1; }
  done
done

echo
echo "== versions"
"$python" -c 'import reportlab; print("ReportLab", reportlab.Version)'
"$python" -c 'import cairo; print("cairo", cairo.cairo_version_string(), "(pycairo", cairo.version + ")")'
chromium --version 2> /dev/null | head -n 1
wkhtmltopdf --version
soffice --version | head -n 1
dpkg-query -W -f='paps ${Version}\n' paps
echo "Ghostscript $(gs --version)"
dpkg-query -W -f='${Package} ${Version}\n' fonts-ipafont-gothic fonts-ipafont-mincho
echo
echo "== fonts (pdffonts of report_a)"
for p in $producers; do
  echo "-- $p ($(pdfinfo "$out/$p/report_a.pdf" | sed -n 's/^Producer: *//p'))"
  pdffonts "$out/$p/report_a.pdf" | tail -n +3
done
echo
du -sh "$out"
exit "$status"
