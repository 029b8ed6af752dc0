# What the sanitizer stages of the test command share. Source it.

sanitizer_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# -O1, as the sanitizers' own documentation advises: every check stays, and the instrumented code compiles in about
# two thirds of the time. Line tables are all a report needs for file:line stacks; full debug info makes the
# compiler and the linker write several times as much.
sanitizer_release_flags='-O1 -g1 -DNDEBUG'

# sanitizer_configure DIR SANITIZERS: configures DIR to build every target with -fsanitize=SANITIZERS, without the
# benchmarks.
sanitizer_configure() {
    cmake -S "$sanitizer_root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="${TAVRIN_BUILD_TYPE:-RelWithDebInfo}" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_release_flags" -DTAVRIN_SANITIZE="$2" -DTAVRIN_BUILD_BENCH=OFF \
        >/dev/null
}

# sanitizer_ctest DIR [CTEST ARGS...]: runs the tests of DIR inside the private namespace, as many at once as there
# are cores, printing the output of each failure.
sanitizer_ctest() {
    local build=$1
    shift
    "$sanitizer_root/scripts/isolated.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
}
