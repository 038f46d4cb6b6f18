#!/bin/sh
# The client list as the administrator's page polls it: `webapi call` of
# ClientList version 1 "list" for eth0, each a fresh process, on a root of
# N leases and N/10 reservations (client_list_bench's fixture).
#
#   bench/client_list_call.sh [BUILD_DIR] [N] [RUNS]
#
# For each run a new root is written; then the first call (it updates the
# log, prunes it and writes it once) and three calls on files that did not
# change since (steady state) are timed with /usr/bin/time, which also
# gives the peak resident memory. Prints every figure, then the medians.
set -eu

build=${1:-build}
n=${2:-100000}
runs=${3:-5}
root=$(mktemp -d /tmp/orva-call-bench-XXXXXX)
trap 'rm -rf "$root"' EXIT

call() {
    ORVA_ROOT=$root /usr/bin/time -f "%e %M" -o "$root/time" \
        "$build/webapi" call ORVA.Core.Network.DHCPServer.ClientList 1 list '{"ifname":"eth0"}' >/dev/null
    cat "$root/time"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

: >"$root/first"
: >"$root/steady"
i=0
while [ "$i" -lt "$runs" ]; do
    find "$root" -mindepth 1 -maxdepth 1 ! -name first ! -name steady -exec rm -rf {} +
    "$build/client_list_bench" --write-root="$root" "$n"
    first=$(call)
    echo "first  $first" | tee -a "$root/first"
    for _ in 1 2 3; do
        steady=$(call)
        echo "steady $steady" | tee -a "$root/steady"
    done
    i=$((i + 1))
done
for kind in first steady; do
    seconds=$(awk '{ print $2 }' "$root/$kind" | median)
    kib=$(awk '{ print $3 }' "$root/$kind" | median)
    echo "median $kind call: $seconds s, peak RSS $((kib / 1024)) MiB"
done
