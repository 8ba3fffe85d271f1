#!/usr/bin/env bash
# Pictures of the main dialog and the about box, drawn by the real dialogs on
# an X server of their own: docs/main_dialog.png and docs/about_box.png.
# Needs a build (scripts/build.sh) and xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" build/tools/nelvarin_screenshots docs
echo "docs/main_dialog.png docs/about_box.png"
