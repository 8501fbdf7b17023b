#!/usr/bin/env bash
# The main job: builds the component and the reference host and runs the host
# under Wine in a prefix of its own inside the build tree.
#   tools/run-sample.sh     install what is missing, build, run
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORBIL_BUILD_DIR:-$root/build}

[ "${ORBIL_SKIP_DEPS:-0}" = 1 ] || "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build/sample" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DORBIL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build/sample" -j "$(nproc)" --target orbil-host

export WINEPREFIX="$build/sample-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot -i >/dev/null 2>&1

host="$build/sample/bin/orbil-host.exe"
wine "$host" eval '1 || 0 && 0'
wine "$host" eval 'fbv("%apppath%\orbilupd.dll", ">=", "0.0.0.0")'
wine "$host" run 2
