#!/bin/sh
# Configures and builds the clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer, tests and fuzz targets included.
#   scripts/sanitize-build.sh BUILD_DIR [TARGET...]
set -eu
build=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURALO_BUILD_FUZZ=ON $launcher >/dev/null
fi
jobs=$(nproc)
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "$jobs" --target "$@"
else
  cmake --build "$build" -j "$jobs"
fi
