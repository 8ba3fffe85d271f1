#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building and testing
# Nelvarin. Packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libbenchmark-dev libcli11-dev
  qt6-base-dev libgl-dev qt6-translations-l10n
  libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev libjpeg-dev zlib1g-dev
  libfreetype-dev libpng-dev libbrotli-dev
  libcairo2-dev fonts-ipafont-gothic poppler-utils
  g++-mingw-w64-x86-64
  clang-14 libclang-rt-14-dev
  xvfb xauth xdg-utils bsdextrautils
  wine wine64 zip unzip dpkg-dev nsis lintian
  python3 strace
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
