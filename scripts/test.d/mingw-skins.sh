#!/usr/bin/env bash
# Compile check of src/skins as a Windows build (mingw-w64). The skin engine's
# libraries (SDL2, SDL2_image, SDL2_ttf, pugixml, fontconfig) have no mingw
# packages here, so their distribution headers are used, with a small SDL
# configuration for Windows of our own in place of the Linux one.
set -euo pipefail
cd "$(dirname "$0")/../.."
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "mingw-skins: $cxx not found, Windows compile check of src/skins skipped (scripts/deps installs mingw-w64)"
  exit 0
fi
inc=$(mktemp -d)
trap 'rm -rf "$inc"' EXIT
# Copies, not links: the compiler would follow a link back to the Linux configuration.
cp /usr/include/SDL2/*.h /usr/include/pugixml.hpp /usr/include/pugiconfig.hpp "$inc/"
cp -r /usr/include/fontconfig /usr/include/nlohmann "$inc/"
cat > "$inc/SDL_config.h" <<'H'
#ifndef SDL_config_h_
#define SDL_config_h_
#include "SDL_platform.h"
#define HAVE_LIBC 1
#define HAVE_STDINT_H 1
#define HAVE_STDDEF_H 1
#define HAVE_STDARG_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_MATH_H 1
#define HAVE_FLOAT_H 1
#define HAVE_LIMITS_H 1
#define HAVE_CTYPE_H 1
#define HAVE_MALLOC 1
#define HAVE_FREE 1
#define HAVE_REALLOC 1
#define HAVE_CALLOC 1
#endif
H
status=0
for src in src/skins/*.cpp; do
  case "$src" in *_posix.cpp) continue ;; esac
  if ! "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -Isrc -isystem "$inc" "$src"; then
    echo "mingw-skins: $src does not compile for Windows"
    status=1
  fi
done
if [ "$status" -eq 0 ]; then echo "mingw-skins: src/skins compiles for Windows"; fi
exit "$status"
