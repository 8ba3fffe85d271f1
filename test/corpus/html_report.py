#!/usr/bin/python3
"""Writes a report text (UTF-8) as an HTML page of one <pre> block in the
given font, for the browsers to print.

  html_report.py SOURCE.txt FONT-FAMILY OUT.html
"""

import html
import sys


def main():
    source, family, out = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        text = f.read().rstrip("\n")
    page = f"""<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<title>report</title>
<style>
@page {{ size: A4; margin: 14mm 16mm; }}
html, body {{ margin: 0; padding: 0; }}
pre {{ font-family: "{family}"; font-size: 9pt; line-height: 13pt; margin: 0; }}
</style>
</head>
<body>
<pre>{html.escape(text, quote=False)}</pre>
</body>
</html>
"""
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
