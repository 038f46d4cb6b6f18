#!/bin/bash
# The time the lease recorder adds to each run of the lease-log writer
# (dnsmasq's lease script). The writer runs N times as dnsmasq runs it, for
# new leases ("add") and renewals ("old"), on a root with the recorder
# beside it and on one without, in turns (one run each, then the next), so
# that a machine whose speed drifts slows both alike; and the recorder runs
# N times alone. The difference per event is what dnsmasq's script queue
# waits for in addition.
#
#   bench/lease_event_bench.sh [BUILD_DIR] [N]   (default build, 500)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd -P)
build=${1:-$repo/build}
n=${2:-500}
work=$(mktemp -d "${TMPDIR:-/tmp}/orva-lease-event-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$repo/standin/scripts/orva-sim" setup-root "$work/with" --recorder "$build/dhcp-lease-event" >/dev/null
"$repo/standin/scripts/orva-sim" setup-root "$work/without" --recorder /nonexistent >/dev/null 2>&1

# One run of the writer of ROOT for event I; its time is added to the total
# named by TOTAL (nanoseconds).
writer() {
    local root=$1 action=$2 i=$3 start end
    start=$EPOCHREALTIME
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=$((expires + i)) \
        "$root/etc/dhcp-lease-writer" "$action" "02:13:00:00:$((i / 250 % 100)):$((i % 250 % 100))" \
        "10.213.$((i / 250)).$((i % 250))" "host-$i"
    end=$EPOCHREALTIME
    elapsed=$((${end/./} - ${start/./}))
}

ms() { # MICROSECONDS-TOTAL: milliseconds per event
    awk -v t="$1" -v n="$n" 'BEGIN { printf "%.2f", t / n / 1000 }'
}

expires=$(($(date +%s) + 5400))
for action in add old; do
    alone=0 with=0 i=0
    while [ "$i" -lt "$n" ]; do
        writer "$work/without" "$action" "$i"
        alone=$((alone + elapsed))
        writer "$work/with" "$action" "$i"
        with=$((with + elapsed))
        i=$((i + 1))
    done
    printf '%s: writer alone %s ms, with the recorder %s ms, difference %s ms per event (%s events)\n' \
        "$action" "$(ms "$alone")" "$(ms "$with")" "$(ms $((with - alone)))" "$n"
done

total=0 i=0
while [ "$i" -lt "$n" ]; do
    start=$EPOCHREALTIME
    DNSMASQ_INTERFACE=eth0 DNSMASQ_LEASE_EXPIRES=$((expires + i)) "$build/dhcp-lease-event" \
        "$work/with/var/lib/dhcpd/history.db" old "02:13:00:00:00:01" "10.213.0.1" host
    end=$EPOCHREALTIME
    total=$((total + ${end/./} - ${start/./}))
    i=$((i + 1))
done
printf 'the recorder alone: %s ms per event\n' "$(ms "$total")"
printf 'events recorded: %s\n' "$(sqlite3 "$work/with/var/lib/dhcpd/history.db" 'SELECT count(*) FROM lease_event')"
