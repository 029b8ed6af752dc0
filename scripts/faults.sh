#!/usr/bin/env bash
# Builds the fault-injection program (bench/fault_injection.cpp) and runs it inside a private loopback-only namespace
# (see isolated.sh): floods from a hostile peer against the real app, offscreen, each printed with the longest gap of
# the app's UI thread and its memory above idle, beside the goals. It prints figures and asserts nothing, so it is no
# part of the test command. Arguments go to the program: the floods to run (default all), for example
#   ./scripts/faults.sh beacons long-text
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/scripts/install_deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TAVRIN_BUILD_TYPE:-RelWithDebInfo}" -DTAVRIN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target fault_injection
exec "$root/scripts/isolated.sh" "$build/bench/fault_injection" "$@"
