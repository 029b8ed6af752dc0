#!/usr/bin/env bash
# Installs what is missing, builds Tavrin and runs every test inside a private network namespace (see isolated.sh).
# Extra arguments go to ctest (for instance -R beacon).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/scripts/install_deps.sh"
"$root/scripts/build.sh"
# CI must have a working DNS-SD daemon: there the DNS-SD tests fail instead of skipping.
if [ "${CI:-}" = true ]; then export TAVRIN_REQUIRE_AVAHI=1; fi
exec "$root/scripts/isolated.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
