#!/usr/bin/env bash
# A test in two halves around a restart of the Wine prefix ("wineboot -r"
# carries out the pending file operations, as Windows does at boot): the
# first half leaves program sets waiting for the restart, the second checks
# what the restart made of them. The halves are the disabled tests
# <suite>.DISABLED_FirstHalf* and <suite>.DISABLED_SecondHalf*. Runs alone:
# the restart concerns the whole prefix.
#   run_restart_test.sh <test_engine.exe> <suite>
set -euo pipefail
exe=$1
suite=$2
run_half() {
  wine "$exe" --gtest_also_run_disabled_tests --gtest_filter="$suite.DISABLED_$1*"
}
run_half FirstHalf
wineboot -r >/dev/null 2>&1
run_half SecondHalf
