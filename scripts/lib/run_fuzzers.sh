#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $TAVRIN_FUZZ_BUILD_DIR) and runs each for the given
# number of seconds (default 60) inside the private namespace, one after the other. Seeds come from
# fuzz/corpus/<target without fuzz_>; new inputs go to the build folder, never into the committed seeds. Fails when a
# fuzzer finds a crash, a leak or undefined behaviour; the reproducer is left in the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TAVRIN_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
targets=(fuzz_frame_parser fuzz_beacon_decoder fuzz_outgoing_frames)

# Line tables only (-g1): enough for file:line in a crash's stack, and cheaper to build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O2 -g1 -DNDEBUG' -DTAVRIN_BUILD_FUZZ=ON -DTAVRIN_BUILD_TESTS=OFF \
    -DTAVRIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

for target in "${targets[@]}"; do
    name=${target#fuzz_}
    mkdir -p "$build/corpus/$name" "$build/artifacts"
    log=$build/artifacts/$target.log
    echo "Fuzzing $target for $seconds s (log: $log)"
    # Crashes land in artifacts/ for replay: $build/fuzz/$target <file>.
    if ! "$root/scripts/isolated.sh" "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$name" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "$target failed" >&2
        exit 1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log"
done
