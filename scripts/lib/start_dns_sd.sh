#!/usr/bin/env bash
# Starts a private system bus and an avahi-daemon for the current network namespace. Expects a private, empty /run.
# Prints "running" when the daemon is up and "absent" otherwise; the daemons' logs go to $1.
set -uo pipefail
logs=${1:?log folder}
mkdir -p /run/dbus /run/avahi-daemon "$logs"
cat >"$logs/bus.conf" <<'BUS'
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
cat >"$logs/avahi.conf" <<'AVAHI'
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
if ! command -v dbus-daemon >/dev/null || ! command -v avahi-daemon >/dev/null; then
    echo absent
    exit 0
fi
dbus-daemon --config-file="$logs/bus.conf" --fork --nopidfile 2>"$logs/dbus.log"
for _ in $(seq 50); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.1; done
avahi-daemon --no-chroot --no-rlimits --no-drop-root -f "$logs/avahi.conf" >"$logs/avahi.log" 2>&1 </dev/null &
for _ in $(seq 100); do
    if grep -q 'Server startup complete' "$logs/avahi.log" 2>/dev/null; then
        echo running
        exit 0
    fi
    sleep 0.1
done
echo "avahi-daemon did not start:" >&2
cat "$logs/avahi.log" >&2
echo absent
