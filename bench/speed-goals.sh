#!/bin/bash
# Every speed goal of the lease list, the server and the page, before and
# now in one run: builds a "before" commit apart (or takes its build) and
# the current tree, runs each goal's benchmark for both in turns, pinned,
# for a few rounds, records the load average before each round, and prints
# the goals' table (medians of the rounds, ranges in brackets), with Kea's
# rows beside them when Kea is set up (bench/kea/setup.sh).
#
#   bench/speed-goals.sh [--quick] [--rounds N] [--before COMMIT]
#                        [--before-build DIR] [--build DIR] [--cpus LIST]
#                        [--out DIR] [--no-page] [--no-kea]
#
# --before COMMIT   default d031592 (main before the lease list's speed work);
#                   built in /tmp/orva-speed-before-COMMIT with the current
#                   in-process benchmarks copied in (again at each run), so
#                   that both sides run the same benchmark code (the serve
#                   benchmarks are the current webapi_bench talking to each
#                   side's `webapi`)
# --before-build DIR  a build of the before tree (a folder inside that tree)
#                   to take as it is
# --quick           one round, two columns, three page runs (about 2 min)
# --out DIR         keeps every benchmark's JSON there (default: a temporary
#                   folder, removed at the end)
# A full run took 7 minutes at a load average of 4 to 10. Run as root for Kea's
# rows (its network namespace); without Kea they are left out.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
before=d031592
before_build=""
build=$repo/build
cpus=8-11
rounds=3
quick=no
page=yes
kea=yes
out=""
while [ $# -gt 0 ]; do
    case $1 in
    --quick) quick=yes; rounds=1; shift ;;
    --rounds) rounds=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --before-build) before_build=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --no-page) page=no; shift ;;
    --no-kea) kea=no; shift ;;
    *) echo "speed-goals.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

if [ -z "$out" ]; then
    out=$(mktemp -d /tmp/orva-speed-goals-XXXXXX)
    trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
started=$(date +%s)
say() { echo "[$(($(date +%s) - started)) s] $*" >&2; }

# The programs each side needs; webapi_page is the page beside `webapi`.
side_targets="webapi webapi_page dhcpserver client_list_bench lease_list_bench config_write_bench"
now_targets="$side_targets webapi_bench kea_bench"
# In-process benchmarks whose current source the before tree is built with.
# (bench/CMakeLists.txt with them, and what it names.)
copied="bench/lease_list_bench.cpp bench/config_write_bench.cpp bench/client_table_bench.py bench/CMakeLists.txt
    bench/kea/kea_bench.cpp"

existing_targets() { # build dir, wanted targets: those the build knows
    local known t
    known=$(ninja -C "$1" -t targets all 2>/dev/null | cut -d: -f1)
    for t in $2; do
        grep -qx "$t" <<<"$known" && printf '%s ' "$t"
    done
}

build_tree() { # source dir, build dir, targets; the output in the build dir
    mkdir -p "$2"
    [ -f "$2/build.ninja" ] || cmake -S "$1" -B "$2" -G Ninja >"$2/speed-goals.log" 2>&1 || return 1
    # shellcheck disable=SC2046 # one word per target
    cmake --build "$2" -j 6 --target $(existing_targets "$2" "$3") -- -k 0 >>"$2/speed-goals.log" 2>&1
}

say "building the current tree in $build"
build_tree "$repo" "$build" "$now_targets" || { echo "speed-goals.sh: the build failed; see $build/speed-goals.log" >&2; exit 1; }
build=$(cd "$build" && pwd)

if [ -z "$before_build" ]; then
    tree=/tmp/orva-speed-before-$before
    before_build=$tree/build
    if [ ! -f "$tree/.speed-goals" ]; then
        say "unpacking $before in $tree"
        rm -rf "$tree"
        mkdir -p "$tree"
        git -C "$repo" archive "$before" | tar -x -C "$tree"
        touch "$tree/.speed-goals"
    fi
    # The current benchmark sources, each run (copied only when they
    # differ, so that an unchanged tree is not built again).
    for f in $copied; do
        mkdir -p "$(dirname "$tree/$f")"
        cmp -s "$repo/$f" "$tree/$f" || cp "$repo/$f" "$tree/$f"
    done
    say "building $before in $before_build"
    if ! build_tree "$tree" "$before_build" "$side_targets"; then
        # An in-process benchmark of now that needs what the before tree
        # lacks: the commit's own, or none (its rows stay empty).
        for t in lease_list_bench config_write_bench; do
            cmake --build "$before_build" --target "$t" >>"$before_build/speed-goals.log" 2>&1 && continue
            rm -f "$before_build/$t"
            if git -C "$repo" cat-file -e "$before:bench/$t.cpp" 2>/dev/null; then
                say "bench/$t.cpp does not build at $before: taking its own"
                git -C "$repo" show "$before:bench/$t.cpp" >"$tree/bench/$t.cpp"
                cmake --build "$before_build" --target "$t" >>"$before_build/speed-goals.log" 2>&1 ||
                    say "$t does not build at $before either: its rows stay empty"
            else
                say "$t does not build at $before: its rows stay empty"
            fi
        done
    fi
    [ -x "$before_build/webapi" ] ||
        { echo "speed-goals.sh: the before build failed; see $before_build/speed-goals.log" >&2; exit 1; }
fi
before_build=$(cd "$before_build" && pwd)
before_tree=$(cd "$before_build/.." && pwd)
echo "{\"before\": \"$before\", \"beforeBuild\": \"$before_build\", \"now\": \"$(git -C "$repo" rev-parse --short HEAD)$(git -C "$repo" diff --quiet HEAD -- module host web || echo +changes)\", \"quick\": \"$quick\", \"cpus\": \"$cpus\"}" >"$out/run.json"

# Half a second a benchmark (not less: a fresh `webapi serve` checks the
# files by content for its first 200 ms); each benchmark starts servers of
# its own, so more columns cost more than longer runs.
min_time=0.5
if [ "$quick" = yes ]; then
    columns='[03]'
    search_columns='0'
    page_runs=3
else
    columns='[0-8]'
    search_columns='[0-2]'
    page_runs=5
fi

serve_filter="^BM_ServeLeasePage/100000/$columns/0/|^BM_ServeLeasePage/100000/$search_columns/1/|^BM_ServeLeasePageAfterChange/100000/|^BM_ServeMetrics/10000/"
inprocess_filter='^BM_LeaseRefresh[A-Za-z]*/100000|^BM_ReadBothWriteLog/100000|^BM_LeaseListCallAfter[A-Za-z]*/100000'
config_filter='/1/'

pinned() { taskset -c "$cpus" "$@"; }

# One benchmark program's run into the round's $side-$part.json and .txt;
# a program that is missing or fails leaves its rows empty, not the run.
bench_run() { # part, program, its arguments (round, side and to: the caller's)
    local part=$1 program=$2
    shift 2
    if [ ! -x "$program" ]; then
        echo "no $program" >"$to/$side-$part.txt"
        return 0
    fi
    pinned "$program" "$@" --benchmark_out="$to/$side-$part.json" --benchmark_out_format=json \
        >"$to/$side-$part.txt" 2>&1 || say "round $round: $side's $part failed; see $to/$side-$part.txt"
}

run_side() { # round, side (before|now), its build dir, its tree, round's folder
    local round=$1 side=$2 dir=$3 tree=$4 to=$5
    say "round $round: $side"
    ORVA_BENCH_WEBAPI=$dir/webapi bench_run serve "$build/webapi_bench" --benchmark_filter="$serve_filter" \
        --benchmark_min_time="$min_time"
    # 64 connections of 40 requests, three times: 45 s for d031592, so the
    # before side runs it in the first round only (and not in a quick run).
    if [ "$side" = now ] || { [ "$round" = 1 ] && [ "$quick" = no ]; }; then
        ORVA_BENCH_WEBAPI=$dir/webapi bench_run many "$build/webapi_bench" \
            --benchmark_filter='^BM_ServeManyConnections/10000/64/'
    fi
    bench_run refresh "$dir/lease_list_bench" --benchmark_filter="$inprocess_filter" --benchmark_min_time="$min_time"
    bench_run config "$dir/config_write_bench" --benchmark_filter="$config_filter" --benchmark_min_time="$min_time"
    if [ "$page" = yes ]; then
        (cd "$tree" && ORVA_BUILD_DIR=$dir pinned /usr/bin/python3 bench/client_table_bench.py \
            --leases 100000 --runs "$page_runs") >"$to/$side-page.txt" 2>&1 ||
            say "round $round: $side's page failed; see $to/$side-page.txt"
    fi
}

kea_ready=no
if [ "$kea" = yes ] && [ "$(id -u)" -eq 0 ] && command -v kea-dhcp4 >/dev/null && command -v kea-ctrl-agent >/dev/null; then
    kea_ready=yes
fi

for round in $(seq 1 "$rounds"); do
    to=$out/round-$round
    mkdir -p "$to"
    cut -d' ' -f1-3 /proc/loadavg >"$to/load"
    # Turns: the side that goes first changes from round to round.
    if [ $((round % 2)) = 1 ]; then
        run_side "$round" before "$before_build" "$before_tree" "$to"
        run_side "$round" now "$build" "$repo" "$to"
    else
        run_side "$round" now "$build" "$repo" "$to"
        run_side "$round" before "$before_build" "$before_tree" "$to"
    fi
    if [ "$kea_ready" = yes ]; then
        say "round $round: Kea"
        bash "$repo/bench/kea/run.sh" --build "$build" --cpus "$cpus" --quick \
            --out "$to/kea" >"$to/kea.txt" 2>&1 || echo "Kea's run failed; see $to/kea.txt" >&2
    fi
done
say "done"

/usr/bin/python3 "$repo/bench/speed_goals_table.py" "$out"
