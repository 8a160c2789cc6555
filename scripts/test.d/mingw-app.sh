#!/usr/bin/env bash
# Compile check of the settings store and the application paths as a Windows
# build (mingw-w64): the Windows branches must build under _WIN32.
set -euo pipefail
cd "$(dirname "$0")/../.."
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "mingw-app: $cxx not found, Windows compile check of src/app skipped (scripts/deps installs mingw-w64)"
  exit 0
fi
if [ ! -d /usr/include/nlohmann ]; then
  echo "mingw-app: nlohmann headers not found, Windows compile check of src/app skipped (nlohmann-json3-dev)"
  exit 0
fi
# The JSON library is header-only; give it a directory of its own so no host libc header leaks in.
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
cp -r /usr/include/nlohmann "$shim/"
status=0
for src in src/app/settings.cpp src/app/settings_normalize.cpp src/app/settings_json.cpp src/app/paths.cpp src/app/first_gen_import.cpp; do
  if ! "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -fsyntax-only -Isrc -I"$shim" "$src"; then
    echo "mingw-app: $src failed to compile for Windows"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "mingw-app: Windows compile check passed"
exit "$status"
