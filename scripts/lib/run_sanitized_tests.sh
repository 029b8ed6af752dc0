#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or
# $TAVRIN_ASAN_BUILD_DIR) and runs it inside the private namespace. Any report fails the test that made it: errors
# abort, and leaks count except those of the third-party libraries listed in lsan_suppressions.txt. Extra arguments
# go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TAVRIN_ASAN_BUILD_DIR:-$root/build-asan}
source "$root/scripts/lib/sanitizer_stage.sh"

sanitizer_configure "$build" address,undefined
cmake --build "$build"

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lib/lsan_suppressions.txt:print_suppressions=0
# Tests that render QML: Qt Quick leaks its image caches at exit, and with the fast unwinder the Qt libraries (built
# without frame pointers) leave stacks too short to suppress only those; full unwinding makes them too slow. They run
# with every check but the leak check.
rendering='screens_qml|window_on_x11'
sanitizer_ctest "$build" -E "$rendering" "$@"
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 sanitizer_ctest "$build" -R "$rendering" "$@"
