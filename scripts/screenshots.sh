#!/usr/bin/env bash
# Redraws docs/screenshots/*.png: builds, then runs the screenshot program against fake peers under Xvfb, inside the
# private network namespace (nothing here touches the network, but the rule is that nothing runs outside it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
exec "$root/scripts/isolated.sh" bash -c '
    set -euo pipefail
    display_file=$(mktemp)
    # Xvfb picks a free display and writes its number: no clash with a server that is already running.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    xvfb=$!
    trap "kill $xvfb" EXIT
    for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
    DISPLAY=":$(cat "$display_file")" QT_QPA_PLATFORM=xcb "$1/tests/screens/tavrin_screenshots" "$2/docs/screenshots"
' screenshots "$build" "$root"
