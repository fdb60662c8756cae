#!/usr/bin/env bash
# Runs the benchmark on a maximum-size batch (999,999 data records), side by side with the floor:
# the system's converter decoding the same bytes (iconv -f CP932 -t UTF-16LE).
# usage: bench/run_bench.sh [BUILD_DIR] [RECORDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
records=${2:-999999}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/batch.txt"
python3 tools/make_batch.py "$records" "$file"
warned="$work/warned.txt"
python3 tools/make_batch.py "$records" "$warned" --warned
cmake --build "$build" --target velmora-cli velmora-bench >/dev/null

# Best of three runs of a whole process, in seconds.
best() {
    local best_s=""
    for _ in 1 2 3; do
        local start end s
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        s=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
        if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; fi
    done
    echo "$best_s"
}

floor=$(best iconv -f CP932 -t UTF-16LE "$file")
check=$(best "$build/velmora-cli" check "$file")
convert=$(best "$build/velmora-cli" convert "$file" "$work/out.txt")
lint=$(best "$build/velmora-cli" lint "$file")
printf '%-34s %9s bytes, %s data records\n' "file" "$(stat -c %s "$file")" "$records"
printf '%-34s %9.3f s\n' "floor: iconv CP932 -> UTF-16LE" "$floor"
ratio() { awk -v a="$1" -v b="$floor" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-34s %9.3f s   %5s x floor\n' "velmora-cli check" "$check" "$(ratio "$check")"
printf '%-34s %9.3f s   %5s x floor\n' "velmora-cli convert" "$convert" "$(ratio "$convert")"
printf '%-34s %9.3f s   %5s x floor\n' "velmora-cli lint" "$lint" "$(ratio "$lint")"
cmp -s "$file" "$work/out.txt" && echo "convert output identical to input: yes" || echo "convert output identical to input: no"
"$build/velmora-bench" "$file" "$work/saved.txt" "$floor" "$warned"
