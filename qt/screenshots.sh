#!/usr/bin/env bash
# Pictures of the main dialog, the about box, the spectrum file picker, a
# question box and one-shot mode's window, drawn by the real program on an X
# server of its own with a Japanese desktop's locale (Qt's own buttons and
# dialogs in Japanese): docs/*.png. Needs a build (scripts/build.sh),
# xvfb-run and Qt's translations (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p docs
LANG=ja_JP.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE= \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" build/tools/nelvarin_screenshots docs
echo "docs/main_dialog.png docs/about_box.png docs/spectrum_picker.png docs/question_box.png docs/one_shot.png"
