#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting, builds Tavrin, lints the QML (any qmllint warning fails),
# validates the desktop entry and the AppStream metainfo, and runs every test inside a private network namespace (see
# isolated.sh), then the whole suite again built with AddressSanitizer and UndefinedBehaviorSanitizer, then the tests
# that cross threads built with ThreadSanitizer, then every fuzzer for 60 s.
# Any failing stage fails the command. Extra arguments go to every ctest run (for instance -R beacon).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/scripts/install_deps.sh"
"$root/scripts/lib/check_format.sh"
# The benchmarks are not run here (scripts/bench.sh turns them back on).
"$root/scripts/build.sh" -DTAVRIN_BUILD_BENCH=OFF
cmake --build "$build" --target all_qmllint
"$root/scripts/lib/check_desktop_metadata.sh"
# CI must have a working DNS-SD daemon: there the DNS-SD tests fail instead of skipping.
if [ "${CI:-}" = true ]; then export TAVRIN_REQUIRE_AVAHI=1; fi
"$root/scripts/isolated.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
"$root/scripts/lib/run_sanitized_tests.sh" "$@"
"$root/scripts/lib/run_thread_sanitized_tests.sh" "$@"
"$root/scripts/lib/run_fuzzers.sh" 60
