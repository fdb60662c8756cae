#!/usr/bin/env bash
# Runs the benchmark on maximum-size batches (999,999 data records), each side by side with its
# floor: the system's converter decoding the same bytes to UTF-16LE (iconv).
# usage: bench/run_bench.sh [BUILD_DIR] [RECORDS] [BATCH...]
# BATCH: cp932       code page 932, half-width names (the default batch)
#        utf8        the same records in UTF-8 behind a byte-order mark
#        wide        code page 932 with full-width payer names (more than 120 bytes a record)
#        utf8-wide   UTF-8 behind a mark with full-width payer names
# Without a BATCH: cp932, utf8 and wide.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
records=${2:-999999}
shift $(($# < 2 ? $# : 2))
batches=("$@")
[ ${#batches[@]} -gt 0 ] || batches=(cp932 utf8 wide)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

for batch in "${batches[@]}"; do
    case $batch in
    cp932) options=() encoding=CP932 ;;
    utf8) options=(--utf8-bom) encoding=UTF-8 ;;
    wide) options=(--wide-names) encoding=CP932 ;;
    utf8-wide) options=(--utf8-bom --wide-names) encoding=UTF-8 ;;
    *)
        echo "unknown batch: $batch" >&2
        exit 64
        ;;
    esac
    file="$work/batch-$batch.txt"
    python3 tools/make_batch.py "${options[@]}" "$records" "$file"

    floor=$(best iconv -f "$encoding" -t UTF-16LE "$file")
    check=$(best "$build/velmora-cli" check "$file")
    convert=$(best "$build/velmora-cli" convert "$file" "$work/out.txt")
    lint=$(best "$build/velmora-cli" lint "$file")
    echo "== batch $batch${options:+ (make_batch.py ${options[*]})}"
    printf '%-34s %9s bytes, %s data records\n' "file" "$(stat -c %s "$file")" "$records"
    printf '%-34s %9.3f s\n' "floor: iconv $encoding -> UTF-16LE" "$floor"
    ratio() { awk -v a="$1" -v b="$floor" 'BEGIN { printf "%.2f", a / b }'; }
    printf '%-34s %9.3f s   %5s x floor\n' "velmora-cli check" "$check" "$(ratio "$check")"
    printf '%-34s %9.3f s   %5s x floor\n' "velmora-cli convert" "$convert" "$(ratio "$convert")"
    printf '%-34s %9.3f s   %5s x floor\n' "velmora-cli lint" "$lint" "$(ratio "$lint")"
    # convert writes code page 932 without a mark: the input itself, or for a UTF-8 batch the
    # input converted by iconv.
    if [ "$encoding" = CP932 ]; then
        cmp -s "$file" "$work/out.txt" && same=yes || same=no
        echo "convert output identical to input: $same"
    else
        tail -c +4 "$file" | iconv -f UTF-8 -t CP932 >"$work/expected.txt"
        cmp -s "$work/expected.txt" "$work/out.txt" && same=yes || same=no
        echo "convert output identical to iconv UTF-8 -> CP932 of the input: $same"
    fi
    rm -f "$work/out.txt" "$work/expected.txt"
    # The single-byte batch also runs the check on a batch with a finding on every record.
    warned=()
    if [ "$batch" = cp932 ]; then
        python3 tools/make_batch.py --warned "$records" "$work/warned.txt"
        warned=("$work/warned.txt")
    fi
    "$build/velmora-bench" "$file" "$work/saved.txt" "$floor" "${warned[@]}"
    rm -f "$work/warned.txt"
    rm -f "$file" "$work/saved.txt"
done
