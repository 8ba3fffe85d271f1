#!/usr/bin/env bash
# Checks that the Windows release files are reproducible: two clean clones of
# this revision, in two folders of different names and depths, each build
# them with scripts/windows.sh (the release build, without tests), and the
# zips and the installer must be the same bytes. Prints each file's SHA-256
# and, for a file that differs, the programs inside it that differ.
#
#   scripts/windows_reproducible.sh [REVISION]   (HEAD by default)
#
# Run by hand, not in CI: it builds everything twice (the converter's
# libraries come from their cache, ~/.cache/nelvarin-win). The clones are
# made in a temporary folder and removed at the end; NELVARIN_KEEP_CLONES=1
# keeps them for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
revision=$(git rev-parse "${1:-HEAD}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nelvarin-repro.XXXXXX")
if [ -z "${NELVARIN_KEEP_CLONES:-}" ]; then trap 'rm -rf "$scratch"' EXIT; fi
# Different names and depths: a path of the clone that reached a program
# would show as a difference.
clones=("$scratch/a" "$scratch/second/clone-b")

for clone in "${clones[@]}"; do
  mkdir -p "$(dirname "$clone")"
  git clone -q --no-local "$PWD" "$clone"
  git -C "$clone" checkout -q --detach "$revision"
  echo "-- building in $clone"
  # A umask of its own for each, as on two machines.
  (umask "$([ "$clone" = "${clones[0]}" ] && echo 022 || echo 077)" && "$clone/scripts/windows.sh") \
    > "$clone.log" 2>&1 || { tail -n 40 "$clone.log" >&2; echo "the build in $clone failed" >&2; exit 1; }
done

a=${clones[0]}/build-win
b=${clones[1]}/build-win
files=$(cd "$a" && ls Nelvarin-*-win64.zip Nelvarin-*-win64-sources.zip Nelvarin-*-setup.exe)
same=1
for f in $files; do
  if cmp -s "$a/$f" "$b/$f"; then
    echo "same      $(sha256sum "$a/$f" | cut -d' ' -f1)  $f"
  else
    same=0
    echo "DIFFERENT $(sha256sum "$a/$f" | cut -d' ' -f1) $(sha256sum "$b/$f" | cut -d' ' -f1)  $f"
  fi
done
if [ "$same" = 0 ]; then
  # Which of the staged files differ, to start the search from.
  diff -r "$a/package" "$b/package" | sed 's/^/  /' | head -n 20 || true
  echo "the release files differ between two clones" >&2
  exit 1
fi
echo "reproducible: two clones of $revision build the same bytes"
