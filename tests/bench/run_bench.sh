#!/usr/bin/env bash
# Runs the speed benchmark under Wine, in a prefix of its own inside the
# build tree. Build first (a Release build, the default):
#   cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake
#   cmake --build build --target orbil_bench
#   tests/bench/run_bench.sh build
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
export WINEPREFIX="$build/bench-wineprefix"
export WINEDEBUG=-all
# No Gecko or Mono prompts. Once the prefix is up (Wine's own programs need
# its zlib1.dll), the programs run with the real zlib1.dll beside the host
# rather than the Wine build of the same name.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -d "$WINEPREFIX" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;zlib1=n"
exec wine "$build/bin/orbil_bench.exe"
