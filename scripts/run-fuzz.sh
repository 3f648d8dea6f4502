#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for SECONDS each, all at once, on its own corpus
# (seeded from the seed script), and prints the executions and findings per target.
# usage: run-fuzz.sh BUILD_DIR SECONDS [TARGET...]
set -euo pipefail
build=$(cd "${1:?usage: run-fuzz.sh BUILD_DIR SECONDS [TARGET...]}" && pwd)
secs=${2:?usage: run-fuzz.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
seeds="$build/fuzz-seeds"
bash "$root/scripts/make-fuzz-seeds.sh" "$seeds"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for t in "$build"/tests/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
fi
pids=()
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    art="$build/artifacts/$t"
    mkdir -p "$corpus" "$art"
    [ -d "$seeds/$t" ] && cp -n "$seeds/$t"/* "$corpus"/ 2>/dev/null || true
    for kept in corpus regress; do
        [ -d "$root/tests/fuzz/$kept/$t" ] && cp -n "$root/tests/fuzz/$kept/$t"/* "$corpus"/ 2>/dev/null || true
    done
    ( cd "$build" && "./tests/fuzz/fuzz_$t" -max_total_time="$secs" -close_fd_mask=3 -print_final_stats=1 \
        -rss_limit_mb=4096 -artifact_prefix="$art/" "$corpus" > "$build/fuzz-$t.log" 2>&1 ) &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do wait "${pids[$i]}" || status=1; done
for t in "${targets[@]}"; do
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$t.log" | grep -o '[0-9]*$' || echo "?")
    found=$(ls "$build/artifacts/$t" | wc -l)
    echo "fuzz_$t: $runs executions, $found findings (log: $build/fuzz-$t.log)"
done
exit $status
