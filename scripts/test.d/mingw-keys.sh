#!/usr/bin/env bash
# Compile check of src/keys as a Windows build (mingw-w64): the SendInput
# backend and everything around it must build under _WIN32.
set -euo pipefail
cd "$(dirname "$0")/../.."
# std::mutex and std::thread need the posix thread model of mingw-w64.
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "mingw-keys: $cxx not found, Windows compile check of src/keys skipped (scripts/deps installs mingw-w64)"
  exit 0
fi
# Header-only dependencies come from the host, each through a directory of
# its own so that no host libc header leaks into the Windows build.
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
ln -s /usr/include/nlohmann "$shim/nlohmann"
sdl_dir=$(pkg-config --variable=includedir sdl2 2>/dev/null || echo /usr/include)/SDL2
for header in SDL_keycode.h SDL_scancode.h SDL_stdinc.h SDL_platform.h begin_code.h close_code.h; do
  [ -f "$sdl_dir/$header" ] && cp "$sdl_dir/$header" "$shim/$header"
done
# SDL's configured header is per target; the keycode constants need only its plain C types.
cat >"$shim/SDL_config.h" <<'CFG'
#pragma once
#define HAVE_STDINT_H 1
#define HAVE_STDDEF_H 1
#define HAVE_STDARG_H 1
#define HAVE_LIBC 1
CFG
status=0
for src in src/keys/*.cpp; do
  if ! "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -Isrc -isystem "$shim" "$src"; then
    echo "mingw-keys: $src does not compile for Windows"
    status=1
  fi
done
if [ "$status" -eq 0 ]; then echo "mingw-keys: src/keys compiles for Windows"; fi
exit "$status"
