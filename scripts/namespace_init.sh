#!/usr/bin/env bash
# First process inside the namespace made by isolated.sh: brings up loopback with a broadcast route, gives the
# namespace its own /run with a system bus and an avahi-daemon (so DNS-SD browsing is real), then runs the command
# under a time limit.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

ip link set lo up
ip route add 255.255.255.255/32 dev lo src 127.0.0.1
hostname tavrin-test

mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon /run/user/0
chmod 0700 /run/user/0
export XDG_RUNTIME_DIR=/run/user/0

conf=$(mktemp -d)
cat >"$conf/bus.conf" <<'BUS'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
BUS
cat >"$conf/avahi.conf" <<'AVAHI'
[server]
use-ipv4=yes
use-ipv6=no
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-workstation=no
publish-hinfo=no
publish-addresses=yes
AVAHI

export TAVRIN_AVAHI=absent
if command -v dbus-daemon >/dev/null && command -v avahi-daemon >/dev/null; then
    dbus-daemon --config-file="$conf/bus.conf" --nofork --nopidfile 2>"$conf/dbus.log" &
    for _ in $(seq 50); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.1; done
    avahi-daemon --no-chroot --no-rlimits --no-drop-root -f "$conf/avahi.conf" >"$conf/avahi.log" 2>&1 &
    for _ in $(seq 100); do
        grep -q 'Server startup complete' "$conf/avahi.log" 2>/dev/null && { TAVRIN_AVAHI=running; break; }
        sleep 0.1
    done
    [ "$TAVRIN_AVAHI" = running ] || { echo "avahi-daemon did not start:" >&2; cat "$conf/avahi.log" >&2; }
fi

timeout --kill-after=15 "${TAVRIN_TIME_LIMIT:-3000}" "$@"
