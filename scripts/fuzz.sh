#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each on a copy of its seed
# corpus for FUZZ_SECONDS (20) seconds. A crash, a leak or a hang fails the run; the input
# that did it is left in build-fuzz/fuzz-out/<target>/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_BUILD_JOBS:-8}
build="$top/build-fuzz"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DPRINTDESK_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_all
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
failed=0
summary=()
for corpus in "$top"/tests/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    out="$build/fuzz-out/$name"
    rm -rf "$out" && mkdir -p "$out/corpus"
    cp "$corpus"* "$out/corpus/"
    # A template file is a whole SQLite file, some twenty pages of 4 KB.
    max_len=65536
    [[ $name == fuzz_pdt_import ]] && max_len=131072
    echo "== $name: ${seconds} s"
    if (cd "$out" && "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1 corpus >"$out/log" 2>&1); then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -1)
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/log" | tail -1)
        summary+=("$name: ${runs:-?} runs, ${rate:-?} exec/s")
    else
        failed=1
        summary+=("$name: FAILED (see $out/log)")
        tail -40 "$out/log"
    fi
done
printf '%s\n' "${summary[@]}"
exit $failed
