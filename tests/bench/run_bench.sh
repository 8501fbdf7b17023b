#!/usr/bin/env bash
# Runs the speed benchmark under Wine, in a prefix of its own inside the
# build tree. Build first (a Release build, the default):
#   cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake
#   cmake --build build --target orbil_bench
#   tests/bench/run_bench.sh build [decode md5 sha256 crc walk http run schedule]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
export WINEPREFIX="$build/bench-wineprefix"
export WINEDEBUG=-all
# No Gecko or Mono prompts. The benchmark loads the real zlib1.dll beside it
# rather than Wine's build of the same name (tools/wine-native-zlib.sh).
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -d "$WINEPREFIX" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
"$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-native-zlib.sh" orbil_bench.exe
exec wine "$build/bin/orbil_bench.exe" "$@"
