#!/usr/bin/python3
"""Sets a report text (UTF-8) on A4 pages with ReportLab, the way report
writers that draw strings do.

  reportlab_report.py MODE SOURCE.txt OUT.pdf

MODE:
  cid-lines     HeiseiKakuGo-W5 (UniJIS-UCS2-H), not embedded: one string a line
  cid-columns   HeiseiMin-W3 (UniJIS-UCS2-H), not embedded: each run of text
                that two or more blanks part drawn at its own column, at
                x = left + column * (font size / 2)
  ttf-lines     IPAPGothic (proportional TrueType), embedded as a subset: one
                string a line
"""

import re
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.cidfonts import UnicodeCIDFont
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_SIZE = 9.0
LEADING = 13.0
LEFT = 48.0
TOP = 40.0
IPAPGOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"


def columns(line):
    """(column, text) of each run of the line that two or more blanks (U+0020)
    part,
    the column counted in half-width cells: two for a character that is
    double-width in code page 932, one for the rest."""
    runs = []
    for match in re.finditer(r"[^ ]+(?: [^ ]+)*", line):
        prefix = line[: match.start()]
        runs.append((len(prefix.encode("cp932")), match.group(0)))
    return runs


def main():
    mode, source, out = sys.argv[1:4]
    if mode == "cid-lines":
        font = "HeiseiKakuGo-W5"
        pdfmetrics.registerFont(UnicodeCIDFont(font))
    elif mode == "cid-columns":
        font = "HeiseiMin-W3"
        pdfmetrics.registerFont(UnicodeCIDFont(font))
    elif mode == "ttf-lines":
        font = "IPAPGothic"
        pdfmetrics.registerFont(TTFont(font, IPAPGOTHIC))
    else:
        sys.exit("unknown mode " + mode)

    with open(source, encoding="utf-8") as f:
        lines = f.read().rstrip("\n").split("\n")

    # invariant: no time stamp or random document id, so that a rerun on
    # the same text gives the same file.
    page = canvas.Canvas(out, pagesize=A4, invariant=1, pageCompression=1)
    page.setTitle("report")
    width, height = A4
    y = height - TOP
    for line in lines:
        if y < 40:
            page.showPage()
            y = height - TOP
        page.setFont(font, FONT_SIZE)
        if mode == "cid-columns":
            for column, text in columns(line):
                page.drawString(LEFT + column * FONT_SIZE / 2, y, text)
        elif line.strip():
            page.drawString(LEFT, y, line)
        y -= LEADING
    page.showPage()
    page.save()


if __name__ == "__main__":
    main()
