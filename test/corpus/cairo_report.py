#!/usr/bin/python3
"""Sets a report text (UTF-8) on A4 pages with cairo's PDF surface (the PDF
writer behind GTK's printing), one string a line in IPAMincho, which cairo
embeds as a subset.

  cairo_report.py SOURCE.txt OUT.pdf
"""

import sys

import cairo

FONT = "IPAMincho"
FONT_SIZE = 9.0
LEADING = 13.0
LEFT = 48.0
TOP = 40.0
A4 = (595.2756, 841.8898)


def main():
    source, out = sys.argv[1:3]
    with open(source, encoding="utf-8") as f:
        lines = f.read().rstrip("\n").split("\n")
    surface = cairo.PDFSurface(out, *A4)
    surface.set_metadata(cairo.PDFMetadata.TITLE, "report")
    context = cairo.Context(surface)
    context.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    context.set_font_size(FONT_SIZE)
    y = TOP
    for line in lines:
        if y > A4[1] - 40:
            context.show_page()
            y = TOP
        if line.strip():
            context.move_to(LEFT, y)
            context.show_text(line)
        y += LEADING
    surface.finish()


if __name__ == "__main__":
    main()
