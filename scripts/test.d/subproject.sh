#!/usr/bin/env bash
# Korvi added to another project with add_subdirectory (tests/subproject):
# the build finds its own files through PROJECT_SOURCE_DIR, not the wrapper's
# CMAKE_SOURCE_DIR. One library is enough to show it: korvi_device holds the
# termios backend, which compiles on its own. Unoptimised and without debug
# information, and without building the libraries it links (a static library
# needs none of them to compile): what is checked is that it compiles, at the
# least cost.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S tests/subproject -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_OPTIMIZE_DEPENDENCIES=ON -DKORVI_TESTS=OFF -DKORVI_BENCH=OFF "$@" >/dev/null
cmake --build "$build" --target korvi_device
echo "subproject: korvi_device builds with Korvi as another project's subdirectory"
