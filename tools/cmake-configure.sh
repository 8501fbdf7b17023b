#!/usr/bin/env bash
# Configures a build tree with Ninja when it is installed (tools/install-deps.sh
# installs it), else with Makefiles. A tree that another generator made is
# made anew, since CMake cannot switch a tree's generator.
#   tools/cmake-configure.sh BUILD_DIR [cmake arguments]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: tools/cmake-configure.sh BUILD_DIR [cmake arguments]" >&2; exit 2; }
dir=$1
shift
generator="Unix Makefiles"
command -v ninja >/dev/null 2>&1 && generator=Ninja
if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$dir/CMakeCache.txt"; then
  echo "cmake-configure: $dir was made with another generator; making it anew with $generator"
  rm -rf "$dir"
fi
exec cmake -G "$generator" -B "$dir" "$@"
