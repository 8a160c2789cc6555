#!/usr/bin/env bash
# Compile check of the Windows desktop launcher (ShellExecuteW) with mingw-w64.
set -euo pipefail
cd "$(dirname "$0")/../.."
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "mingw-ui: $cxx not found, Windows compile check of the desktop launcher skipped (scripts/deps installs mingw-w64)"
  exit 0
fi
status=0
for src in src/ui/kit/desktop_win.cpp src/ui/kit/desktop_posix.cpp; do
  if ! "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -fsyntax-only -Isrc "$src"; then
    echo "mingw-ui: $src failed to compile for Windows"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "mingw-ui: Windows compile check passed"
exit "$status"
