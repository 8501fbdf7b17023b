#!/usr/bin/env bash
# Builds the libFuzzer targets of the pure parsers natively (clang with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs them, one process
# per target, side by side. Each starts from the seeds in tests/fuzz/corpus
# and from a working corpus that is kept between runs outside the
# repository, so a long run can be continued. At the end a table gives each
# target's executions and coverage; the exit status is non-zero when any
# target found a crash, a hang or a failed property.
#   tools/fuzz.sh                   every target for 60 seconds
#   tools/fuzz.sh 3600              every target for an hour
#   tools/fuzz.sh 600 json ini      only these targets
#   ORBIL_BUILD_DIR=dir             build in dir/fuzz (default ./build)
#   ORBIL_FUZZ_WORK=dir             working corpus, logs and crash inputs
#                                   (default <build dir>/fuzz-work)
#   ORBIL_FUZZ_RUNS=n               also stop each target after n executions
#   ORBIL_FUZZ_PARALLEL=n           at most n targets at once (default 6)
#   ORBIL_JOBS=n                    compile jobs (default: all processors)
set -euo pipefail

# All in one function: bash reads a script as it runs, and a long run must
# not pick up edits made to this file meanwhile.
main() {
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${ORBIL_BUILD_DIR:-$root/build}
  work=${ORBIL_FUZZ_WORK:-$build/fuzz-work}
  parallel=${ORBIL_FUZZ_PARALLEL:-6}
  all_targets=(ini json condition library_header pack names partial_record)

  seconds=60
  if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
  fi
  targets=("$@")
  [ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
  for t in "${targets[@]}"; do
    if [[ ! " ${all_targets[*]} " =~ " $t " ]]; then
      echo "fuzz.sh: unknown target '$t' (known: ${all_targets[*]})" >&2
      exit 2
    fi
  done

  "$root/tools/cmake-configure.sh" "$build/fuzz" -S "$root/tests/fuzz" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$build/fuzz" -j "${ORBIL_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}" >/dev/null

  mkdir -p "$work/logs" "$work/artifacts"

  # One target: libFuzzer's own output goes to its log. The stack is that of
  # a Windows thread started without a size (1 MB), so that recursion which
  # only fits the larger Linux stack counts as a finding; it runs in its own
  # subshell, so the limit stays with it.
  run_target() {
    local t=$1
    ulimit -s 1024
    local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                   -artifact_prefix="$work/artifacts/$t-")
    [ -z "${ORBIL_FUZZ_RUNS:-}" ] || options+=(-runs="$ORBIL_FUZZ_RUNS")
    [ ! -f "$root/tests/fuzz/dict/$t.dict" ] || options+=(-dict="$root/tests/fuzz/dict/$t.dict")
    mkdir -p "$work/corpus/$t"
    local status=0
    "$build/fuzz/${t}_fuzz" "${options[@]}" "$work/corpus/$t" "$root/tests/fuzz/corpus/$t" \
      >"$work/logs/$t.log" 2>&1 || status=$?
    echo "$status" >"$work/logs/$t.status"
  }

  echo "fuzzing ${targets[*]} for ${seconds}s each; logs in $work/logs"
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    rm -f "$work/logs/$t.status"
    run_target "$t" &
  done
  wait

  failed=0
  printf '%-16s %-8s %14s %8s %8s %8s\n' target result executions cov ft corpus
  for t in "${targets[@]}"; do
    status=$(cat "$work/logs/$t.status" 2>/dev/null || echo missing)
    log="$work/logs/$t.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    last=$(grep -E '^#[0-9]+' "$log" | grep 'cov: ' | tail -n 1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
    result=ok
    [ "$status" = 0 ] || { result=FAILED; failed=1; }
    printf '%-16s %-8s %14s %8s %8s %8s\n' "$t" "$result" "${runs:--}" "${cov:--}" "${ft:--}" "${corp:--}"
  done

  if [ "$failed" -ne 0 ]; then
    # The fault and our own frames; libFuzzer's and the C library's are left out.
    for t in "${targets[@]}"; do
      [ "$(cat "$work/logs/$t.status" 2>/dev/null)" != 0 ] || continue
      log="$work/logs/$t.log"
      echo
      echo "=== $t ($log)"
      grep -E '==ERROR|ERROR: libFuzzer|SUMMARY|property failed|runtime error|^ +#[0-9]+ ' "$log" |
        grep -vE 'fuzzer::|__sanitizer|libc|_start|pthread|raise|abort|/sanitizer_common/' | head -n 30 || true
      artifact=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
      [ -z "$artifact" ] || echo "input: $artifact (repeat with: $build/fuzz/${t}_fuzz $artifact)"
    done
    exit 1
  fi
}

main "$@"
