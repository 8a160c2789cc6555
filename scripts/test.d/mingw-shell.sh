#!/usr/bin/env bash
# Compile check of the Windows platform parts of src/shell (mingw-w64): the
# rest of src/shell needs Tcl/Tk headers that have no Windows build here.
set -euo pipefail
cd "$(dirname "$0")/../.."
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "mingw-shell: $cxx not found, Windows compile check of src/shell skipped (scripts/deps installs mingw-w64)"
  exit 0
fi
status=0
for src in src/shell/*_win.cpp; do
  [ -f "$src" ] || continue
  if ! "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -Isrc "$src"; then
    echo "mingw-shell: $src does not compile for Windows"
    status=1
  fi
done
if [ "$status" -eq 0 ]; then echo "mingw-shell: the Windows parts of src/shell compile"; fi
exit "$status"
