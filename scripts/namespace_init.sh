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
mkdir -p /run/user/0
chmod 0700 /run/user/0
export XDG_RUNTIME_DIR=/run/user/0

logs=$(mktemp -d)
TAVRIN_AVAHI=$("$root/scripts/lib/start_dns_sd.sh" "$logs")
export TAVRIN_AVAHI

timeout --kill-after=15 "${TAVRIN_TIME_LIMIT:-3000}" "$@"
