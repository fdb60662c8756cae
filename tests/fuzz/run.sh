#!/usr/bin/env bash
# Runs every fuzz target for SECONDS in all, split evenly, from the committed seeds and what
# earlier runs in BUILD_DIR found; prints the executions of each and fails on the first fault.
# Usage: tests/fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(cd "$1" && pwd)
total=$2
here=$(cd "$(dirname "$0")" && pwd)

targets=(recordbytes fieldrules)
declare -A max_len=([recordbytes]=8192 [fieldrules]=2048)
each=$((total / ${#targets[@]}))
[ "$each" -ge 1 ] || each=1

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

executions=0
for target in "${targets[@]}"; do
    work=$build/fuzz-corpus/$target
    artifacts=$build/fuzz-artifacts/$target
    log=$build/fuzz-$target.log
    mkdir -p "$work" "$artifacts"
    # New inputs go into the work folder; the committed seeds are only read.
    if ! "$build/fuzz_$target" -max_total_time="$each" -max_len="${max_len[$target]}" -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$artifacts/" "$work" "$here/corpus/$target" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz_$target found a fault; its input is in $artifacts (see $log)"
        exit 1
    fi
    runs=$(sed -n 's/^Done \([0-9]*\) runs in .*/\1/p' "$log" | tail -n 1)
    [ -n "$runs" ] || { tail -n 20 "$log"; echo "fuzz_$target did not report its runs"; exit 1; }
    echo "fuzz_$target: $runs executions in $each seconds"
    executions=$((executions + runs))
done
echo "fuzzing: $executions executions in all"
