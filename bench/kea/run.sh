#!/bin/bash
# Kea beside the project, on the same 100,000 leases: Debian's kea-dhcp4
# (memfile, the lease commands hook, its unix control socket) in a network
# namespace of its own with no interface to serve, and kea-ctrl-agent on a
# loopback port; kea_bench times Kea's lease4-get-page (100, the first page
# and a middle one) and lease4-get-all through both, webapi_bench the
# project's lease page and client list through `webapi serve`; then the
# peak memory (VmHWM) of each daemon. Prints one table.
#
#   sh bench/kea/setup.sh             once, as root: installs Kea, no service
#   bench/kea/run.sh [--build DIR] [--leases N] [--cpus LIST] [--min-time S]
#                    [--quick] [--kea-only] [--out DIR]
#
# --quick: shorter runs (0.5 s a benchmark: not less, as a fresh server checks
# the files by content for their first 200 ms). --kea-only: Kea's rows alone.
# --out DIR: keeps the benchmarks' JSON there (bench/speed-goals.sh reads it).
# Runs as root (unshare -n needs it).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=build
leases=100000
cpus=8-11
min_time=1
project=yes
out=""
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --leases) leases=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --min-time) min_time=$2; shift 2 ;;
    --quick) min_time=0.5; shift ;;
    --kea-only) project=no; shift ;;
    --out) out=$2; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
build=$(cd "$build" && pwd)

for prog in kea-dhcp4 kea-ctrl-agent unshare taskset; do
    command -v "$prog" >/dev/null || { echo "run.sh: no $prog; run sh bench/kea/setup.sh first" >&2; exit 2; }
done
hook=$(dpkg -L kea-common 2>/dev/null | grep '/libdhcp_lease_cmds.so$' || true)
[ -n "$hook" ] || { echo "run.sh: Kea's lease commands hook is missing (kea-common)" >&2; exit 2; }
for prog in client_list_bench kea_bench webapi_bench; do
    [ -x "$build/$prog" ] || { echo "run.sh: no $build/$prog; build the project first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/orva-kea-bench-XXXXXX)
[ -n "$out" ] || out=$work/out
mkdir -p "$out"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The project's fixture, and the same leases as Kea's lease file.
"$build/client_list_bench" --write-root="$work/root" "$leases" >/dev/null
awk -f "$here/leases-to-kea.awk" "$work/root/etc/dhcpd/dhcpd-leases.log" >"$work/leases4.csv"
middle=$(tail -n +2 "$work/leases4.csv" | cut -d, -f1 | sort -t. -k1,1n -k2,2n -k3,3n -k4,4n |
    sed -n "$((leases / 2))p")
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# No interface to serve, and no network but its own loopback anyway; no
# lease reclamation and no lease file cleanup, so that the leases stay as
# loaded (a tenth of them ended hours ago, as in the project's fixture).
cat >"$work/kea-dhcp4.json" <<EOF
{"Dhcp4": {
  "interfaces-config": {"interfaces": []},
  "control-socket": {"socket-type": "unix", "socket-name": "$work/dhcp4.sock"},
  "lease-database": {"type": "memfile", "persist": true, "name": "$work/leases4.csv", "lfc-interval": 0},
  "expired-leases-processing": {"reclaim-timer-wait-time": 0, "flush-reclaimed-timer-wait-time": 0},
  "hooks-libraries": [{"library": "$hook"}],
  "subnet4": [{"id": 1, "subnet": "10.0.0.0/8", "pools": [{"pool": "10.0.0.1 - 10.255.255.254"}]}],
  "loggers": [{"name": "kea-dhcp4", "output_options": [{"output": "$work/kea-dhcp4.log"}], "severity": "WARN"}]
}}
EOF
cat >"$work/kea-ctrl-agent.json" <<EOF
{"Control-agent": {
  "http-host": "127.0.0.1", "http-port": $port,
  "control-sockets": {"dhcp4": {"socket-type": "unix", "socket-name": "$work/dhcp4.sock"}},
  "loggers": [{"name": "kea-ctrl-agent", "output_options": [{"output": "$work/kea-ctrl-agent.log"}],
               "severity": "WARN"}]
}}
EOF

export KEA_PIDFILE_DIR=$work KEA_LOCKFILE_DIR=$work
# taskset and unshare exec the daemon: $! is its process.
taskset -c "$cpus" unshare -n kea-dhcp4 -c "$work/kea-dhcp4.json" >"$work/kea-dhcp4.out" 2>&1 &
pids+=($!)
dhcp4=$!

# Up once a page of one lease comes back from the socket (the socket is
# there before the leases are loaded).
ready() {
    /usr/bin/python3 - "$@" <<'EOF'
import json, socket, sys, time, urllib.request
kind, where = sys.argv[1], sys.argv[2]
command = {"command": "lease4-get-page", "arguments": {"from": "start", "limit": 1}}
deadline = time.time() + 60
while time.time() < deadline:
    try:
        if kind == "socket":
            with socket.socket(socket.AF_UNIX) as s:
                s.connect(where)
                s.sendall(json.dumps(command).encode())
                reply = b"".join(iter(lambda: s.recv(65536), b""))
            if json.loads(reply)["result"] == 0:
                sys.exit(0)
        else:
            command["service"] = ["dhcp4"]
            request = urllib.request.Request(where, json.dumps(command).encode(),
                                             {"Content-Type": "application/json"})
            if json.loads(urllib.request.urlopen(request, timeout=10).read())[0]["result"] == 0:
                sys.exit(0)
    except (OSError, ValueError, KeyError, IndexError):
        pass
    time.sleep(0.05)
sys.exit(1)
EOF
}
ready socket "$work/dhcp4.sock" || { echo "run.sh: kea-dhcp4 did not come up; see:" >&2; cat "$work/kea-dhcp4.out" "$work/kea-dhcp4.log" >&2; exit 1; }

taskset -c "$cpus" kea-ctrl-agent -c "$work/kea-ctrl-agent.json" >"$work/kea-ctrl-agent.out" 2>&1 &
pids+=($!)
agent=$!
ready agent "http://127.0.0.1:$port/" || { echo "run.sh: kea-ctrl-agent did not come up; see:" >&2; cat "$work/kea-ctrl-agent.out" "$work/kea-ctrl-agent.log" >&2; exit 1; }

kib() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }
loaded_kib=$(kib "$dhcp4" VmHWM)

KEA_BENCH_AGENT_PORT=$port KEA_BENCH_SOCKET=$work/dhcp4.sock KEA_BENCH_MIDDLE=$middle \
    taskset -c "$cpus" "$build/kea_bench" --benchmark_min_time="$min_time" \
    --benchmark_out="$out/kea.json" --benchmark_out_format=json >"$out/kea.txt" 2>&1 ||
    { cat "$out/kea.txt" >&2; exit 1; }

cat >"$out/kea-memory.json" <<EOF
{"leases": $leases, "middle": "$middle", "version": "$(kea-dhcp4 -v)",
 "dhcp4LoadedKiB": $loaded_kib, "dhcp4PeakKiB": $(kib "$dhcp4" VmHWM), "dhcp4RssKiB": $(kib "$dhcp4" VmRSS),
 "agentPeakKiB": $(kib "$agent" VmHWM), "agentRssKiB": $(kib "$agent" VmRSS),
 "load": "$(cut -d' ' -f1-3 /proc/loadavg)"}
EOF

if [ "$project" = yes ]; then
    taskset -c "$cpus" "$build/webapi_bench" --benchmark_min_time="$min_time" \
        --benchmark_filter="^BM_ServeLeasePage/$leases/0/0/|^BM_ServeClientList/$leases/0/" \
        --benchmark_out="$out/webapi.json" --benchmark_out_format=json >"$out/webapi.txt" 2>&1 ||
        { cat "$out/webapi.txt" >&2; exit 1; }
fi

/usr/bin/python3 "$here/table.py" "$out"
