#!/usr/bin/env bash
# Builds the tests whose code crosses threads (the link's I/O thread, the receive worker, the event-loop mailbox, the
# copies on the thread pool, and the transfer service over them) with ThreadSanitizer into build-tsan/ (or
# $TAVRIN_TSAN_BUILD_DIR), only those targets, and runs them inside the private namespace. Any report fails the test
# that made it, except reports whose stacks lie wholly inside the libraries that are not built with ThreadSanitizer
# (Qt, glib, libstdc++), listed in tsan_suppressions.txt. Extra arguments go to ctest; a -R among them narrows the
# selection further.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TAVRIN_TSAN_BUILD_DIR:-$root/build-tsan}
source "$root/scripts/lib/sanitizer_stage.sh"
# By test name, so a test that moves to another folder stays in.
threaded='^test_(event_loop_mailbox|byte_array_pool|ws_link|ws_interop|many_links|receive_worker|part_file|temporary_directory_faults|transfer_service|transfer_end_to_end|transfer_controller|sender_killed|hostile_peer)$'

sanitizer_configure "$build" thread
listed() { ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: *//p' | sort; }
mapfile -t tests < <(comm -12 <(listed -R "$threaded") <(listed "$@"))
if [ ${#tests[@]} -eq 0 ]; then
    echo "No test that crosses threads is selected."
    exit 0
fi
cmake --build "$build" --parallel "$(nproc)" --target "${tests[@]}"

# QProcess's child may start a thread between fork and exec, which the sanitizer refuses by default; the child only
# execs, so nothing of it is checked either way. Qt and glib hand memory and descriptors between threads under locks
# the sanitizer cannot see, so the system calls and allocations made from those uninstrumented libraries are not
# checked; our own code's accesses still are.
export TSAN_OPTIONS=suppressions=$root/scripts/lib/tsan_suppressions.txt:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1
# ctest keeps the last -R: the selection comes after the extra arguments.
sanitizer_ctest "$build" "$@" -R "^($(IFS='|'; echo "${tests[*]}"))\$"
