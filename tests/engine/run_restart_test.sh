#!/usr/bin/env bash
# The deferred replacement of a program set, applied by a restart: the first
# half of the test leaves the set scheduled (its second file in use), the
# Wine prefix restarts ("wineboot -r" carries out the pending file
# operations, as Windows does at boot), and the second half checks that the
# whole set is new. Runs alone: the restart concerns the whole prefix.
#   run_restart_test.sh <test_engine.exe>
set -euo pipefail
exe=$1
run_half() {
  wine "$exe" --gtest_also_run_disabled_tests --gtest_filter="RestartReplacement.DISABLED_$1"
}
run_half FirstHalfLeavesTheSetWaitingForTheRestart
wineboot -r >/dev/null 2>&1
run_half SecondHalfFindsTheWholeSetReplaced
