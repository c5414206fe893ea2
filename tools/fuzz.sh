#!/bin/bash
# Runs every fuzz target over its seed corpus in fuzz/corpus/, each input
# once, then for FUZZ_SECONDS (default 5) from there; what a run finds new
# stays in build/fuzz/corpus/, and an input that fails goes to
# build/fuzz/findings/. Runs as many targets at once as there are cores
# (FUZZ_JOBS), and prints each target's executions a second. Fails when any
# target finds a fault.
#   tools/fuzz.sh [target...]   (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-5}"
bin=build/fuzz/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do t="${f#fuzz/fuzz_}"; targets+=("${t%.cpp}"); done
fi
mkdir -p build/fuzz/findings
# One target: its replay, then its run; the outcome as one line.
fuzz_one() {
  local t=$1 log="build/fuzz/$1.log"
  mkdir -p "build/fuzz/corpus/$t"
  if "$bin/fuzz_$t" -runs=0 -artifact_prefix="build/fuzz/findings/$t-" "fuzz/corpus/$t" \
      >"$log.replay" 2>&1 &&
    "$bin/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="build/fuzz/findings/$t-" "build/fuzz/corpus/$t" "fuzz/corpus/$t" \
      >"$log" 2>&1; then
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    took=$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}')
    echo "$t: corpus replayed; $runs executions, $took a second, no finding"
  else
    echo "$t: FAILED, see $log.replay and $log"
    cat "$log.replay" "$log" 2>/dev/null | grep -E 'check failed|ERROR:|runtime error|Test unit written' | head -5 || true
    return 1
  fi
}
# As many targets at once as there are cores (FUZZ_JOBS).
jobs="${FUZZ_JOBS:-$(nproc)}"
outcomes=$(mktemp -d)
trap 'rm -rf "$outcomes"' EXIT
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  (fuzz_one "$t" >"$outcomes/$t" 2>&1 || touch "$outcomes/$t.failed") &
  running=$((running + 1))
done
wait
failed=()
for t in "${targets[@]}"; do
  cat "$outcomes/$t"
  [ -e "$outcomes/$t.failed" ] && failed+=("$t")
done
[ ${#failed[@]} -eq 0 ]
