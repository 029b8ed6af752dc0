#!/usr/bin/env bash
# Runs a command in a private network namespace that only has loopback, so no datagram it sends can reach a real
# network. The namespace gets its own PID, mount and UTS namespaces too: when the command ends the kernel ends every
# process left inside (dbus, avahi-daemon, test peers). Needs root, or unprivileged user namespaces (then it maps the
# caller to root inside a user namespace).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ns=(--pid --fork --kill-child --mount-proc --net --mount --uts --propagation private)
if [ "$(id -u)" -ne 0 ]; then
    ns=(--map-root-user --map-auto "${ns[@]}")
fi
exec unshare "${ns[@]}" -- "$root/scripts/namespace_init.sh" "$@"
