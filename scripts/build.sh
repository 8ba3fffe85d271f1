#!/usr/bin/env bash
# Configures and builds Nelvarin into build/ (programs in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
# Several checkouts of the tree share one compiler cache when ccache is there.
if command -v ccache > /dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake --preset default "${launcher[@]}" "$@" > /dev/null
cmake --build build -j"$(nproc)"
