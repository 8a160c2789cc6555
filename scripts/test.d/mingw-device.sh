#!/usr/bin/env bash
# Compile check of the Windows serial backend and the port listing of
# src/device with mingw-w64 (_WIN32 defined).
set -euo pipefail
cd "$(dirname "$0")/../.."
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "mingw-device: $cxx not found, Windows compile check of src/device skipped (scripts/deps installs mingw-w64)"
  exit 0
fi
if [ ! -f /usr/include/libserialport.h ]; then
  echo "mingw-device: libserialport.h not found, Windows compile check of src/device skipped (libserialport-dev)"
  exit 0
fi
# The libserialport header is plain C and the same on every target; give it a
# directory of its own so no host libc header leaks in.
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
cp /usr/include/libserialport.h "$shim/"
status=0
for src in src/device/serial_port_win.cpp src/device/serial_list.cpp src/device/rx_buffer.cpp src/device/packet_buffer.cpp src/device/serial_thread.cpp; do
  if ! "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -fsyntax-only -Isrc -I"$shim" "$src"; then
    echo "mingw-device: $src failed to compile for Windows"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "mingw-device: Windows compile check passed"
exit "$status"
