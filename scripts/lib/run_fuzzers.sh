#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $TAVRIN_FUZZ_BUILD_DIR) and runs each for the given
# number of seconds (default 60) inside the private namespace, as many at once as there are cores. Seeds come from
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

# fuzz TARGET: runs TARGET for the given time inside its own namespace, its output into artifacts/TARGET.log.
fuzz() {
    local target=$1 name=${1#fuzz_}
    mkdir -p "$build/corpus/$name" "$build/artifacts"
    # Crashes land in artifacts/ for replay: $build/fuzz/$target <file>.
    "$root/scripts/isolated.sh" "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$name" "$root/fuzz/corpus/$name" \
        >"$build/artifacts/$target.log" 2>&1
}

# report I: waits for the I-th fuzzer, then prints its figures, or the end of its log and fails.
report() {
    local target=${targets[$1]}
    local log=$build/artifacts/$target.log
    if ! wait "${pids[$1]}"; then
        tail -n 60 "$log" >&2
        echo "$target failed" >&2
        kill "${pids[@]}" 2>/dev/null || true
        exit 1
    fi
    echo "$target:"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log"
}

# A fuzzer is one process on one core: as many run side by side as there are cores, each for its full time.
slots=$(nproc)
pids=()
for i in "${!targets[@]}"; do
    if [ "$i" -ge "$slots" ]; then report $((i - slots)); fi
    echo "Fuzzing ${targets[$i]} for $seconds s (log: $build/artifacts/${targets[$i]}.log)"
    fuzz "${targets[$i]}" &
    pids+=($!)
done
for ((i = ${#targets[@]} > slots ? ${#targets[@]} - slots : 0; i < ${#targets[@]}; i++)); do
    report "$i"
done
