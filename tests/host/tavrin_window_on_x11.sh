#!/usr/bin/env bash
# Starts the real tavrin program (the path given, built or installed) on a private X display and checks that its
# window appears titled "Tavrin", at its first size on a large screen and with the application's icon.
set -euo pipefail
binary=$1
work=$(mktemp -d)
app= xvfb=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb

# Settings of its own, so a geometry that an earlier run remembered cannot change the size.
XDG_CONFIG_HOME="$work" "$binary" >"$work/tavrin.log" 2>&1 &
app=$!
# Polled rather than `search --sync`: that aborts with BadWindow when a window it is inspecting goes away meanwhile
# (Qt makes and drops short-lived windows while it starts).
window=
for _ in $(seq 60); do
    window=$(xdotool search --onlyvisible --name '^Tavrin$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { echo "no window titled Tavrin appeared"; cat "$work/tavrin.log"; exit 1; }
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
[ "$geometry" = 480x800 ] || { echo "window is $geometry, expected 480x800"; exit 1; }
icon=$(xprop -id "$window" _NET_WM_ICON)
grep -q 'Icon (128 x 128)' <<<"$icon" || { echo "window has no 128x128 icon"; exit 1; }
kill -0 "$app" || { echo "tavrin ended early"; cat "$work/tavrin.log"; exit 1; }
echo "window $window: $geometry, titled Tavrin, with its icon"
