#!/usr/bin/env bash
# Functions that make test hosts on one machine: a bridge in the current network namespace and, per host, a holder
# process in new network, mount and UTS namespaces joined to the bridge by a veth pair, with an address in
# 198.51.100.0/24, its own host name, /run, system bus and avahi-daemon. Source it from a script that already runs
# inside ./scripts/isolated.sh; nothing it makes can reach a real network, and everything ends with that namespace.

vhosts_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Creates the segment's bridge, 198.51.100.1/24, without forwarding.
vhost_segment_up() {
    sysctl -qw net.ipv4.ip_forward=0
    ip link add tavrin-br type bridge
    ip addr add 198.51.100.1/24 dev tavrin-br
    ip link set tavrin-br up
}

# vhost_start NAME ADDRESS LOGDIR: starts a host and prints its holder PID. Its avahi state ("running"/"absent") is
# written to LOGDIR/NAME.avahi.
vhost_start() {
    local name=$1 address=$2 logs=$3
    mkdir -p "$logs"
    unshare --net --mount --uts --propagation private sleep infinity </dev/null >/dev/null 2>&1 &
    local pid=$!
    local own
    own=$(readlink /proc/self/ns/net)
    for _ in $(seq 100); do
        local theirs
        theirs=$(readlink "/proc/$pid/ns/net" 2>/dev/null)
        [ -n "$theirs" ] && [ "$theirs" != "$own" ] && break
        sleep 0.05
    done
    ip link add "v-$name" type veth peer name eth0 netns "$pid"
    ip link set "v-$name" master tavrin-br up
    vhost_exec "$pid" bash -c "
        sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0 2>/dev/null
        ip link set lo up
        ip addr add $address/24 dev eth0
        ip link set eth0 up
        ip route add default via 198.51.100.1
        hostname $name
        mount -t tmpfs -o mode=0755 tmpfs /run
        '$vhosts_root/scripts/lib/start_dns_sd.sh' '$logs/$name' > '$logs/$name.avahi'
    " >&2
    echo "$pid"
}

# vhost_exec PID COMMAND...: runs COMMAND inside the host whose holder is PID.
vhost_exec() {
    local pid=$1
    shift
    nsenter -t "$pid" -n -m -u --wd="$PWD" "$@"
}
