#!/usr/bin/env bash
# Builds the component and runs every test: the Windows tests under Wine in a
# fresh prefix inside the build tree, then the pure parsers natively with
# AddressSanitizer and UndefinedBehaviorSanitizer, and last their fuzz
# targets for a few seconds each on their seeds (tools/fuzz.sh runs them
# longer).
#   tools/test.sh            install what is missing, build, test
#   ORBIL_BUILD_DIR=dir      build somewhere else than ./build
#   ORBIL_SKIP_DEPS=1        do not look for missing packages
#   ORBIL_JOBS=n             compile and test jobs (default: all processors)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORBIL_BUILD_DIR:-$root/build}
jobs=${ORBIL_JOBS:-$(nproc)}

[ "${ORBIL_SKIP_DEPS:-0}" = 1 ] || "$root/tools/install-deps.sh"

# A fresh prefix for every run, and one wineserver kept up for all tests.
# wineboot makes the prefix while the build runs: it mostly waits on itself.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No Gecko or Mono prompts. Our programs load the real zlib1.dll beside the
# host rather than Wine's build of the same name (tools/wine-native-zlib.sh).
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot -i >/dev/null 2>&1 &
wineboot=$!

"$root/tools/cmake-configure.sh" "$build/win32" -S "$root" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" -DCMAKE_BUILD_TYPE=Release -DORBIL_BUILD_TESTS=ON
cmake --build "$build/win32" -j "$jobs"

wait "$wineboot"
# The prefix's own programs end a few seconds after wineboot. Started again
# by the same server, Wine's RPC service fails to come up, and every COM call
# of the tests then waits for it for 10 s; a new server starts them as on a
# first run.
wineserver -k
wineserver -w
wineserver -p
"$root/tools/wine-native-zlib.sh" $(find "$build/win32/bin" -name '*.exe' -printf '%f\n' | sort -u)

# The native builds (the sanitizer tests and the fuzz targets) run beside the
# Windows tests, at a lower priority: those tests mostly wait on Wine and on
# their servers, and leave the processors half idle.
native_log="$build/native-build.log"
(
  nice -n 10 "$root/tools/cmake-configure.sh" "$build/native" -S "$root/tests/native" \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug &&
  nice -n 10 cmake --build "$build/native" -j "$jobs" &&
  nice -n 10 "$root/tools/cmake-configure.sh" "$build/fuzz" -S "$root/tests/fuzz" -DCMAKE_CXX_COMPILER=clang++ &&
  nice -n 10 cmake --build "$build/fuzz" -j "$jobs"
) >"$native_log" 2>&1 &
native_build=$!

status=0
# Two test programs more than processors: much of their time goes to Wine
# starting processes and to a test's server answering, not to the processors.
ctest --test-dir "$build/win32" --output-on-failure -j "$((jobs + 2))" || status=$?
if wait "$native_build"; then
  ctest --test-dir "$build/native" --output-on-failure || status=$?
else
  cat "$native_log"
  echo "test.sh: the native build failed (log: $native_log)" >&2
  status=1
fi
# A fresh working corpus, so that every run starts from the seeds alone.
rm -rf "$build/fuzz-smoke"
# Every target at once: each runs for a fixed time, not a fixed amount of work.
ORBIL_FUZZ_WORK="$build/fuzz-smoke" ORBIL_FUZZ_RUNS=500000 ORBIL_FUZZ_PARALLEL=8 ORBIL_JOBS=$jobs \
  "$root/tools/fuzz.sh" 4 || status=$?

# The result, last on the screen: every test entry of both ctest runs and
# every fuzz target.
passed=0
failed=0
for log in "$build/win32/Testing/Temporary/LastTest.log" "$build/native/Testing/Temporary/LastTest.log"; do
  total=$(grep -s -c '^[0-9]*/[0-9]* Test: ' "$log" || true)
  ok=$(grep -s -c '^Test Passed\.' "$log" || true)
  passed=$((passed + ${ok:-0})) failed=$((failed + ${total:-0} - ${ok:-0}))
done
for result in "$build"/fuzz-smoke/logs/*.status; do
  if [ "$(cat "$result")" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "$passed passed, $failed failed$([ $status -ne 0 ] && [ $failed -eq 0 ] && echo ' (a step failed: see above)')"
exit $status
