#!/usr/bin/env bash
# Builds the benchmarks and runs the transfer benchmark inside a private loopback-only namespace (see isolated.sh): file
# transfers beside a plain TCP copy, an HTTP download and the tavrin program's send and receive, 2,000 files of 16 KiB
# sent at once beside tar over plain TCP, a burst of 100,000 texts to the receiving controller, and start-up to the
# first frame.
# Arguments go to bench_transfer: file sizes in MiB (default 1024 4096), --rounds N (default 6, so each method goes
# first once; the small files take as many) and --work DIR for its files (default $TMPDIR/tavrin-bench; it needs room
# for the random files and one received copy).
# Example, a quick run: ./scripts/bench.sh 256
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/scripts/install_deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TAVRIN_BUILD_TYPE:-RelWithDebInfo}" -DTAVRIN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_transfer bench_startup tavrin
exec "$root/scripts/isolated.sh" "$build/bench/bench_transfer" "$@"
