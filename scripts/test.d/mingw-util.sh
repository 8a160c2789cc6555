#!/usr/bin/env bash
# Compile check of src/util as a Windows build (mingw-w64): the portable files
# and the *_win.cpp platform parts must build under _WIN32.
set -euo pipefail
cd "$(dirname "$0")/../.."
# std::mutex and std::thread need the posix thread model of mingw-w64.
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "mingw-util: $cxx not found, Windows compile check of src/util skipped (scripts/deps installs mingw-w64)"
  exit 0
fi
status=0
for src in src/util/*.cpp; do
  case "$src" in *_posix.cpp) continue ;; esac
  if ! "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -Isrc "$src"; then
    echo "mingw-util: $src does not compile for Windows"
    status=1
  fi
done
if [ "$status" -eq 0 ]; then echo "mingw-util: src/util compiles for Windows"; fi
exit "$status"
