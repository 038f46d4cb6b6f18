#!/bin/bash
# End-to-end test of the simulated appliance: webapi serve and the module in
# a network namespace of their own, the stand-in network script starting a
# real dnsmasq there, and busybox udhcpc in a client namespace joined to it
# by a veth pair. Addresses exist only inside the two namespaces.
#
#   tests/e2e/run.sh [BUILD_DIR]   as root; BUILD_DIR (or $ORVA_BUILD_DIR,
#                                  default build) holds webapi and the module
#
# Exit 0 when every check passed, 1 when one failed, 77 (with a SKIP line)
# where namespaces cannot be made here (under CI=true: 1). Everything it
# makes is removed on every way out; the whole run is bounded by
# ORVA_E2E_TIME_LIMIT seconds.

# jq programs stand in single quotes; the checks' functions run through
# check and the trap, where shellcheck does not see them called.
# shellcheck disable=SC2016,SC2317
set -u
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd -P)
repo=$(cd "$here/../.." && pwd -P)
scripts=$repo/standin/scripts
build_dir=${1:-${ORVA_BUILD_DIR:-$repo/build}}
case $build_dir in /*) ;; *) build_dir=$PWD/$build_dir ;; esac
webapi=${ORVA_WEBAPI:-$build_dir/webapi}
time_limit=${ORVA_E2E_TIME_LIMIT:-300}

readonly client_mac=02:13:00:00:00:10
readonly port=8480

# Under CI=true nothing is skipped: a run that cannot make its namespaces
# there (no root, no namespaces, a missing program) fails, so that it never
# hides a broken test.
skip() {
    if [ "${CI:-}" = true ]; then
        printf 'FAIL: %s (CI=true: not skipped)\n0 passed, 1 failed\n' "$*"
        exit 1
    fi
    printf 'SKIP: %s\n' "$*"
    exit 77
}

missing() {
    skip "$1 is not installed"
}

[ "$(id -u)" -eq 0 ] || skip "the end-to-end test makes network namespaces and needs root"
for command in ip dnsmasq curl jq flock ss timeout pgrep; do
    command -v "$command" >/dev/null 2>&1 || missing "$command"
done
if command -v udhcpc >/dev/null 2>&1; then
    udhcpc=(udhcpc)
elif command -v busybox >/dev/null 2>&1; then
    udhcpc=(busybox udhcpc)
else
    missing udhcpc
fi
# busybox has no DHCPv6 client: ISC's dhclient plays the IPv6 clients.
command -v dhclient >/dev/null 2>&1 || missing dhclient
if [ ! -x "$webapi" ]; then
    printf 'FAIL: no webapi program at %s (build first, or name the build directory)\n0 passed, 1 failed\n' "$webapi"
    exit 1
fi

app=orva-e2e-a$$
cli=orva-e2e-c$$
work=$(mktemp -d "${TMPDIR:-/tmp}/orva-e2e.XXXXXX") || exit 1
root=$work/root
server_pid=
named_pid=
squatter_pid=
watchdog_pid=

cleanup() {
    local pid
    trap - EXIT INT TERM
    [ -z "$watchdog_pid" ] || kill "$watchdog_pid" 2>/dev/null
    [ -z "$named_pid" ] || kill "$named_pid" 2>/dev/null
    [ -z "$squatter_pid" ] || kill -KILL "$squatter_pid" 2>/dev/null
    if [ -n "$server_pid" ]; then
        kill -TERM "$server_pid" 2>/dev/null
        timeout 10 tail --pid="$server_pid" -f /dev/null 2>/dev/null
    fi
    [ ! -x "$root/etc/rc.network" ] || ORVA_ROOT=$root timeout 20 "$root/etc/rc.network" stop-dhcp
    for ns in "$cli" "$app"; do
        if ip netns list 2>/dev/null | awk '{print $1}' | grep -qxF -- "$ns"; then
            for pid in $(ip netns pids "$ns" 2>/dev/null); do
                kill -KILL "$pid" 2>/dev/null
            done
            ip netns del "$ns"
        fi
    done
    rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ip netns add "$app" 2>/dev/null || skip "cannot make network namespaces here (ip netns add failed)"
if ! ip netns add "$cli" ||
    ! ip -n "$app" link add eth0 type veth peer name eth0 netns "$cli" ||
    ! ip -n "$cli" link set eth0 address "$client_mac" ||
    ! ip -n "$app" link set lo up || ! ip -n "$cli" link set lo up ||
    ! ip -n "$app" addr add 10.213.0.1/24 dev eth0 ||
    ! ip -n "$app" link set eth0 up || ! ip -n "$cli" link set eth0 up; then
    skip "cannot join two network namespaces by a veth pair here"
fi

# The run is bounded even if something below hangs past its own timeout.
(
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$time_limit" &
    sleeper=$!
    wait "$sleeper"
    printf 'FAIL: time limit of %s s reached\n' "$time_limit"
    kill -TERM $$
) &
watchdog_pid=$!

passed=0
failed=0
pass() {
    printf 'PASS: %s\n' "$1"
    passed=$((passed + 1))
}
fail() {
    printf 'FAIL: %s\n' "$1"
    shift
    [ $# -eq 0 ] || printf '    %s\n' "$@"
    failed=$((failed + 1))
}
# check NAME COMMAND...: one check, passed when the command succeeds.
check() {
    local name=$1
    shift
    if "$@"; then pass "$name"; else fail "$name" "${detail:-}"; fi
    detail=
}
detail=

# have_tool PROGRAM NAME CHECKS: true when PROGRAM is installed; otherwise
# CHECKS are skipped, and under CI=true that is one failure.
have_tool() {
    command -v "$1" >/dev/null 2>&1 && return 0
    if [ "${CI:-}" = true ]; then
        fail "$2 is installed (CI=true: not skipped)"
    else
        printf 'SKIP: no %s: %s\n' "$2" "$3"
    fi
    return 1
}

finish() {
    printf '%s passed, %s failed\n' "$passed" "$failed"
    [ "$failed" -eq 0 ]
    exit
}

# --- the appliance: a live root, webapi serve inside its namespace ---------

"$scripts/orva-sim" setup-root "$root" --live "$app" --recorder "$build_dir/dhcp-lease-event" >/dev/null || {
    fail "lay out the root"
    finish
}
ORVA_ROOT=$root ip netns exec "$app" "$webapi" serve --port "$port" </dev/null >"$work/webapi.log" 2>&1 &
server_pid=$!

in_app() {
    ip netns exec "$app" "$@"
}

server_up() {
    local tries=100 code
    while [ "$tries" -gt 0 ]; do
        code=$(in_app curl -s -o /dev/null -w '%{http_code}' --max-time 2 -X POST "http://127.0.0.1:$port/webapi") || code=
        [ "$code" = 401 ] && [ -s "$root/etc/orva/webapi.token" ] && return 0
        kill -0 "$server_pid" 2>/dev/null || return 1
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}
if ! server_up; then
    fail "webapi serve starts in the appliance namespace" "$(tail -n 5 "$work/webapi.log")"
    finish
fi
token=$(cat "$root/etc/orva/webapi.token")

# api API VERSION METHOD PARAMS: the reply JSON on stdout.
api() {
    local body
    body=$(jq -cn --arg api "$1" --argjson version "$2" --arg method "$3" --argjson params "$4" \
        '{api: $api, version: $version, method: $method, params: $params}') || return 1
    in_app curl -sS --max-time 60 -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
        --data-binary "$body" "http://127.0.0.1:$port/webapi"
}

# call_ok NAME API VERSION METHOD PARAMS: one check that the call succeeds;
# the reply stays in $reply.
reply=
call_ok() {
    local name=$1
    shift
    reply=$(api "$@") || reply=
    if [ "$(jq -r '.success' <<<"$reply" 2>/dev/null)" = true ]; then
        pass "$name"
    else
        fail "$name" "reply: $reply" "$(tail -n 3 "$work/webapi.log")"
    fi
}

# dhcp [UDHCPC-OPTION...]: one DHCP exchange from the client namespace; what
# the server handed out is in $work/lease as NAME=VALUE lines.
dhcp() {
    rm -f "$work/lease"
    ip netns exec "$cli" timeout 40 "${udhcpc[@]}" -i eth0 -f -q -n -t 8 -T 1 -A 1 \
        -s "$scripts/udhcpc-report" "$@" >"$work/lease" 2>"$work/udhcpc.err"
}
got() { # NAME: its value from the last exchange
    sed -n "s/^$1=//p" "$work/lease" | head -n 1
}
lease_summary() {
    tr '\n' ' ' <"$work/lease"
}

dnsmasq_pid() {
    local pid
    pid=$(cat "$root/run/dnsmasq.pid" 2>/dev/null) || return 1
    [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = dnsmasq ] && printf '%s\n' "$pid"
}

dnsmasq_running() {
    dnsmasq_pid >/dev/null
}

# matches JSON JQ-ARGUMENT...: true when the jq program yields true for JSON.
matches() {
    local json=$1
    shift
    jq -e "$@" <<<"$json" >/dev/null 2>&1
}

dns_listening() { # dnsmasq bound to port 53 in the appliance namespace
    in_app ss -Hlnutp 'sport = :53' 2>/dev/null | grep -qF '(("dnsmasq",'
}
dns_silent() { # dnsmasq runs, but not for DNS
    dnsmasq_running && ! dns_listening
}

server_settings() { # ENABLE(true|false) [DOMAIN]
    jq -cn --argjson enable "$1" --arg domain "${2:-sim.lan}" '{
        ifname: "eth0", enable: $enable, pdns: "10.213.0.1", sdns: "10.213.0.2",
        leasetime: 90, domain: $domain,
        subnetData: [{activated: true, pxe: false, startip: "10.213.0.100", endip: "10.213.0.149",
                      netmask: "255.255.255.0", gateway: "10.213.0.1"}]}'
}

readonly settings_api=ORVA.Core.Network.DHCPServer

# --- the server settings reach a real client -----------------------------

code=$(in_app curl -s -o /dev/null -w '%{http_code}' --max-time 10 --data-binary \
    '{"api":"ORVA.Core.Network.DHCPServer","version":1,"method":"get","params":{"ifname":"eth0"}}' \
    "http://127.0.0.1:$port/webapi")
detail="HTTP $code"
check "a request without the token gets 401" [ "$code" = 401 ]

call_ok "server settings set" "$settings_api" 1 set "$(server_settings true)"
detail="no dnsmasq pid in $root/run/dnsmasq.pid"
check "the restart starts dnsmasq" dnsmasq_running

if dhcp -x hostname:e2e-pc; then
    first_ip=$(got ip)
    pass "the client gets a lease ($first_ip)"
else
    first_ip=
    fail "the client gets a lease" "$(cat "$work/udhcpc.err")"
fi
in_range() {
    case $1 in 10.213.0.1[0-4][0-9]) return 0 ;; esac
    return 1
}
detail="got $(lease_summary)"
check "the address lies inside the range" in_range "$first_ip"
settings_handed_out() {
    [ "$(got router)" = 10.213.0.1 ] && [ "$(got dns)" = "10.213.0.1 10.213.0.2" ] &&
        [ "$(got domain)" = sim.lan ] && [ "$(got lease)" = 5400 ]
}
check "the router, DNS servers, domain and lease time are those set" settings_handed_out

# --- the lease in the lease log and in the client list -------------------

log_has_lease() { # ADDRESS HOSTNAME
    grep -qE "^[0-9]+ $client_mac ${1//./\\.} $2 eth0\$" "$root/etc/dhcpd/dhcpd-leases.log"
}
# dnsmasq runs its lease script after it has answered the client, so the
# record may come a moment after the client is bound.
log_gets_lease() { # ADDRESS HOSTNAME: waits up to 5 s
    local tenths=50
    until log_has_lease "$@"; do
        [ "$tenths" -gt 0 ] || return 1
        sleep 0.1
        tenths=$((tenths - 1))
    done
}
log_gets_lease "$first_ip" e2e-pc
detail="log: $(tr '\n' '|' <"$root/etc/dhcpd/dhcpd-leases.log" 2>/dev/null)"
check "the writer logged the lease with its interface" log_has_lease "$first_ip" e2e-pc

# client_entry VERSION ADDRESS: the client list's entry of that address.
client_entry() {
    local list
    list=$(api ORVA.Core.Network.DHCPServer.ClientList "$1" list '{"ifname":"eth0"}') || return 1
    if [ "$1" = 1 ]; then
        jq -ce --arg ip "$2" '.data.clientList[] | select(.ip == $ip)' <<<"$list"
    else
        jq -ce --arg ip "$2" '(.data.clientList.ipv6 | arrays) as $v6 | .data.clientList.ipv4[] | select(.ip == $ip)' \
            <<<"$list"
    fi
}
# A 90-minute lease just granted has one hour and 29 or 30 minutes left.
entry=$(client_entry 1 "$first_ip")
detail="entry: $entry"
check "client list v1 shows the lease with its remaining time" matches "$entry" --arg mac "$client_mac" \
    '.mac == $mac and .hostname == "e2e-pc" and (.expire | test("^0,1,(29|30)$"))'
entry=$(client_entry 2 "$first_ip")
detail="entry: $entry"
check "client list v2 shows the lease with its remaining time" matches "$entry" --arg mac "$client_mac" \
    '.clid == $mac and .hostname == "e2e-pc" and (.expire | test("^0,1,(29|30)$"))'

# --- the lease list, pool figures, release and reserve -------------------

readonly lease_api=ORVA.Core.Network.DHCPServer.Lease
readonly second_mac=02:13:00:00:00:20

# lease_entry ADDRESS: the lease list's entry of that address.
lease_entry() {
    api "$lease_api" 1 list '{"ifname":"eth0"}' | jq -ce --arg ip "$1" '.data.leaseList[] | select(.ip == $ip)'
}
# pool_entry: the pool list's entry of the eth0 range.
pool_entry() {
    api ORVA.Core.Network.DHCPServer.Pool 1 list '{"ifname":"eth0"}' |
        jq -ce '.data.poolList[] | select(.kind == "dhcp" and .startip == "10.213.0.100")'
}
dnsmasq_holds() { # ADDRESS: dnsmasq's own lease file has it
    grep -q " ${1//./\\.} " "$root/etc/dhcpd/dhcpd.conf.leases"
}
set_client_mac() {
    ip -n "$cli" link set eth0 address "$1"
}
metrics() {
    in_app curl -sS --max-time 20 -H "Authorization: Bearer $token" "http://127.0.0.1:$port/metrics"
}

entry=$(lease_entry "$first_ip")
detail="entry: $entry"
check "the lease list shows the lease with its lease time and time left" matches "$entry" --arg mac "$client_mac" \
    '.client == $mac and .clientType == "mac" and .hostname == "e2e-pc" and .leasetime == 5400 and
     .state == "active" and .remaining > 5300 and .remaining <= 5400 and .reserved == false'
pool=$(pool_entry)
detail="pool: $pool"
check "the pool figures count the one lease udhcpc holds" matches "$pool" \
    '.size == 50 and .leased == 1 and .reserved == 0 and .free == 49 and .percentUsed == 2'
detail="metrics: $(metrics | grep -v '^#' | tr '\n' '|')"
check "GET /metrics shows the same figures" \
    grep -qxF 'dhcp_pool_leased{ifname="eth0",subnet="10.213.0.0/24",range="10.213.0.100-10.213.0.149",kind="dhcp"} 1' \
    <(metrics)

# release_ok ADDRESS [LABEL]: the release call, and the address left in
# neither dnsmasq's lease file nor the lease log.
release_ok() {
    local address=$1 label=${2:-}
    call_ok "lease release$label" "$lease_api" 1 release "{\"ifname\":\"eth0\",\"ip\":\"$address\"}"
    detail="dnsmasq leases: $(tr '\n' '|' <"$root/etc/dhcpd/dhcpd.conf.leases")"
    check "dnsmasq no longer holds the released lease$label" eval '! dnsmasq_holds "$address"'
    detail="log: $(tr '\n' '|' <"$root/etc/dhcpd/dhcpd-leases.log")"
    check "the lease log no longer holds it$label" eval '! grep -q " ${address//./\\.} " "$root/etc/dhcpd/dhcpd-leases.log"'
}

release_ok "$first_ip"
set_client_mac "$second_mac"
dhcp -r "$first_ip" -x hostname:e2e-second
detail="got $(lease_summary) $(cat "$work/udhcpc.err")"
check "after the release a second client is handed the address" [ "$(got ip)" = "$first_ip" ]
log_gets_lease "$first_ip" e2e-second 2>/dev/null || true

set_client_mac "$client_mac"
dhcp -x hostname:e2e-pc
own_ip=$(got ip)
detail="got $(lease_summary)"
check "the first client gets another address" eval '[ -n "$own_ip" ] && [ "$own_ip" != "$first_ip" ]'
log_gets_lease "$own_ip" e2e-pc
pool=$(pool_entry)
detail="pool: $pool"
check "the pool figures count the two leases udhcpc clients hold" matches "$pool" '.leased == 2 and .free == 48'

call_ok "lease reserve" "$lease_api" 1 reserve "{\"ifname\":\"eth0\",\"ip\":\"$own_ip\"}"
detail="static hosts: $(cat "$root/etc/dhcpd/dhcpdStatic.ori" 2>/dev/null)"
check "the reservation is stored with the lease's client, address and host name" \
    grep -qxF "dhcp-host=$client_mac,e2e-pc,$own_ip,5400" "$root/etc/dhcpd/dhcpdStatic.ori"
check "dnsmasq no longer holds the dynamic lease" eval '! dnsmasq_holds "$own_ip"'
dhcp -x hostname:e2e-pc
detail="got $(lease_summary) $(cat "$work/udhcpc.err")"
# The host line's lease time, which the reserve took from the client's
# subnet (5400 s) rather than a fixed day.
check "at its next request the client gets the reserved address with its subnet's lease time" \
    eval '[ "$(got ip)" = "$own_ip" ] && [ "$(got lease)" = 5400 ]'
log_gets_lease "$own_ip" e2e-pc
entry=$(lease_entry "$own_ip")
detail="entry: $entry"
check "the lease list shows the lease as reserved" matches "$entry" --arg ip "$own_ip" \
    '.reserved == true and .reservedIp == $ip and .leasetime == 5400'
pool=$(pool_entry)
detail="pool: $pool"
check "the pool figures count the reserved address once" matches "$pool" '.leased == 1 and .reserved == 1 and .free == 48'

# Reserve with a chosen address: the pool's suggestion, outside the range.
suggested=$(jq -r '.suggestedIp' <<<"$pool")
detail="pool: $pool"
check "the pool suggests an address outside its range to reserve" \
    eval '[ -n "$suggested" ] && ! in_range "$suggested"'
call_ok "lease reserve with a chosen address" "$lease_api" 1 reserve \
    "{\"ifname\":\"eth0\",\"ip\":\"$first_ip\",\"reservedIp\":\"$suggested\"}"
set_client_mac "$second_mac"
dhcp -x hostname:e2e-second
detail="got $(lease_summary) $(cat "$work/udhcpc.err")"
check "at its next request the client gets the chosen address" [ "$(got ip)" = "$suggested" ]
# The client's lease at its old address ended with the reserve: the lists
# show it once, at the chosen address.
listed=$(api "$lease_api" 1 list '{"ifname":"eth0"}' |
    jq -c --arg mac "$second_mac" '[.data.leaseList[] | select(.client == $mac) | .ip]')
detail="listed: $listed log: $(tr '\n' '|' <"$root/etc/dhcpd/dhcpd-leases.log")"
check "the lease list shows the client once, at the chosen address" matches "$listed" --arg ip "$suggested" \
    '. == [$ip]'
check "the lease log no longer holds the client's old address" \
    eval '! grep -q " ${first_ip//./\\.} " "$root/etc/dhcpd/dhcpd-leases.log"'
set_client_mac "$client_mac"

# --- IPv6: router advertisements, SLAAC and DHCPv6 ------------------------

# The appliance's eth0 gets a documentation prefix, on which the IPv6 row
# has dnsmasq advertise and serve. The stateful range is one address only:
# a second client gets it only once the first client's lease has ended.
readonly prefix6=2001:db8:213
readonly ip6=$prefix6::100
readonly ipv6_api=ORVA.Core.Network.DHCPServer.IPv6
in_app ip addr add "$prefix6::1/64" dev eth0 nodad
# A router takes no advertisements on its LAN side, its own included (the
# kernel would form a second address from them, which dnsmasq may then
# hand out as "the appliance's address").
in_app sysctl -qw net.ipv6.conf.eth0.accept_ra=0
cat >"$work/dhclient-report" <<'REPORT'
#!/bin/sh
case $reason in BOUND6 | RENEW6 | REBIND6 | REBOOT6 | INFORM6) ;; *) exit 0 ;; esac
printf 'ip=%s\nlife=%s\ndns=%s\ndomain=%s\n' "$new_ip6_address" "$new_max_life" \
    "$new_dhcp6_name_servers" "$new_dhcp6_domain_search" >"${0%/*}/lease6"
REPORT
chmod 0755 "$work/dhclient-report"
# Without a configuration dhclient asks for no option; these two it asks for.
printf 'request dhcp6.name-servers, dhcp6.domain-search;\n' >"$work/dhclient6.conf"

# dhcp6 NAME: one DHCPv6 exchange by the client whose DUID is kept in
# $work/NAME.leases (made from the client's MAC address at its first run);
# what it was handed is in $work/lease6. The client forgets its lease first:
# with one it would only confirm it and keep the lifetimes it had.
dhcp6() {
    local pid leases=$work/$1.leases
    rm -f "$work/lease6"
    if [ -f "$leases" ]; then
        grep '^default-duid' "$leases" >"$leases.duid"
        mv -f "$leases.duid" "$leases"
    fi
    ip netns exec "$cli" timeout 30 dhclient -6 -1 -cf "$work/dhclient6.conf" -lf "$leases" -pf "$work/$1.pid" \
        -sf "$work/dhclient-report" eth0 >"$work/dhclient.err" 2>&1
    # Bound, dhclient stays as a daemon to renew: it is not needed.
    pid=$(cat "$work/$1.pid" 2>/dev/null) && [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -f "$work/$1.pid"
}
got6() { # NAME: its value from the last DHCPv6 exchange
    sed -n "s/^$1=//p" "$work/lease6" 2>/dev/null | head -n 1
}
lease6_summary() {
    printf '%s %s' "$(tr '\n' ' ' 2>/dev/null <"$work/lease6")" "$(tail -n 2 "$work/dhclient.err" 2>/dev/null)"
}
duid_of() { # ADDRESS: the client DUID of dnsmasq's lease of it
    awk -v ip="$1" 'seen && $3 == ip { print $5 } $1 == "duid" { seen = 1 }' "$root/etc/dhcpd/dhcpd.conf.leases"
}
log_gets_lease6() { # ADDRESS: waits up to 5 s for a record of it
    local tenths=50
    until grep -q " $1 .* eth0\$" "$root/etc/dhcpd/dhcpd-leases.log" 2>/dev/null; do
        [ "$tenths" -gt 0 ] || return 1
        sleep 0.1
        tenths=$((tenths - 1))
    done
}

# dnsmasq answers the client's link-local address, which stays when the MAC
# address changes: the appliance must not keep sending to the old one.
set_client_mac6() {
    set_client_mac "$1" && in_app ip neigh flush dev eth0
}

# ra NAME: one router solicitation from the client namespace; rdisc6's
# report of the advertisement is in $work/NAME.ra.
ra() {
    ip netns exec "$cli" timeout 20 rdisc6 -1 -r 3 -w 2000 eth0 >"$work/$1.ra" 2>&1
}
ra_says() { # NAME FIELD VALUE: the report's line "FIELD : VALUE"
    grep -qE "^ *$2 *: *$3( |\$)" "$work/$1.ra"
}
slaac_address() { # the client's global address in the prefix, once the kernel formed it
    ip -n "$cli" -6 addr show dev eth0 scope global | awk -v p="$prefix6:" '$1 == "inet6" && index($2, p) == 1 { print $2 }'
}
slaac_formed() { # waits up to 10 s
    local tenths=100
    until [ -n "$(slaac_address)" ]; do
        [ "$tenths" -gt 0 ] || return 1
        sleep 0.1
        tenths=$((tenths - 1))
    done
}
ra_checks() {
    have_tool rdisc6 "rdisc6 (Debian's ndisc6)" "the router advertisement checks" || return 0
    call_ok "IPv6 set: SLAAC with stateless DHCPv6" "$ipv6_api" 1 set \
        '{"ifname":"eth0","mode":"ra-stateless","domain":"sim.lan","raPriority":"high"}'
    # The kernel's own SLAAC, as a client machine has it.
    ip netns exec "$cli" sysctl -qw net.ipv6.conf.eth0.accept_ra=2 net.ipv6.conf.eth0.autoconf=1
    ra stateless
    detail="rdisc6: $(tr '\n' '|' <"$work/stateless.ra")"
    check "the advertisement carries the prefix for SLAAC" eval \
        'ra_says stateless Prefix "$prefix6::/64" && ra_says stateless "Autonomous address conf." Yes'
    check "... the O flag without the M flag, and the priority set" eval \
        'ra_says stateless "Stateful other conf." Yes && ra_says stateless "Stateful address conf." No &&
         ra_says stateless "Router preference" high'
    check "... the appliance as DNS server (RDNSS) and the domain (DNSSL)" eval \
        'ra_says stateless "Recursive DNS server" "$prefix6::1" && ra_says stateless "DNS search list" sim.lan'
    detail="client addresses: $(ip -n "$cli" -6 addr show dev eth0 | tr '\n' '|')"
    check "the client's kernel forms an address in the prefix" slaac_formed
    rm -f "$work/lease6"
    ip netns exec "$cli" timeout 30 dhclient -6 -S -1 -cf "$work/dhclient6.conf" -lf "$work/inform.leases" \
        -pf "$work/inform.pid" -sf "$work/dhclient-report" eth0 >"$work/dhclient.err" 2>&1
    pid=$(cat "$work/inform.pid" 2>/dev/null) && [ -n "$pid" ] && kill "$pid" 2>/dev/null
    detail="got $(lease6_summary)"
    check "stateless DHCPv6 hands out the DNS server and the domain" \
        eval '[ "$(got6 dns)" = "$prefix6::1" ] && [ "$(got6 domain)" = "sim.lan." ]'
}
ra_checks

call_ok "IPv6 set: stateful DHCPv6 with a range" "$ipv6_api" 1 set \
    '{"ifname":"eth0","mode":"stateful","startip":"::100","endip":"::100","leasetime":60}'
if command -v rdisc6 >/dev/null 2>&1; then
    ra stateful
    detail="rdisc6: $(tr '\n' '|' <"$work/stateful.ra")"
    check "the stateful mode advertises the M flag" ra_says stateful "Stateful address conf." Yes
fi


set_client_mac6 "$client_mac"
dhcp6 first6
detail="got $(lease6_summary)"
check "an IPv6 client gets the address of the range on the interface's prefix" [ "$(got6 ip)" = "$ip6" ]
detail="got $(lease6_summary)"
check "... and the appliance as its DNS server" [ "$(got6 dns)" = "$prefix6::1" ]
first_duid=$(duid_of "$ip6")
log_gets_lease6 "$ip6"
entry=$(lease_entry "$ip6")
detail="entry: $entry, dnsmasq's DUID of it: $first_duid"
check "the lease list shows the IPv6 lease by the client's DUID" matches "$entry" --arg duid "$first_duid" \
    '.client == $duid and .clientType == "clid" and .state == "active"'
pool=$(api ORVA.Core.Network.DHCPServer.Pool 1 list '{"ifname":"eth0"}' | jq -ce '.data.poolList[] | select(.kind == "dhcpv6")')
detail="pool: $pool"
check "the pool figures count the IPv6 lease in the range built on the prefix" matches "$pool" --arg ip "$ip6" \
    '.subnet == "2001:db8:213::/64" and .startip == $ip and .endip == $ip and .size == 1 and .leased == 1 and .free == 0'
detail="metrics: $(metrics | grep dhcpv6 | tr '\n' '|')"
check "GET /metrics shows the IPv6 range too" grep -qxF \
    "dhcp_pool_leased{ifname=\"eth0\",subnet=\"$prefix6::/64\",range=\"$ip6-$ip6\",kind=\"dhcpv6\"} 1" <(metrics)

release_ok "$ip6" " (IPv6)"
set_client_mac6 "$second_mac"
dhcp6 second6
second_duid=$(duid_of "$ip6")
detail="got $(lease6_summary)"
check "after the release a second IPv6 client is handed the address" \
    eval '[ "$(got6 ip)" = "$ip6" ] && [ -n "$second_duid" ] && [ "$second_duid" != "$first_duid" ]'
log_gets_lease6 "$ip6"

call_ok "lease reserve of the IPv6 lease" "$lease_api" 1 reserve "{\"ifname\":\"eth0\",\"ip\":\"$ip6\"}"
detail="static hosts: $(cat "$root/etc/dhcpd/dhcpdStatic.ori" 2>/dev/null)"
check "the reservation is stored by the client's DUID" \
    grep -qxF "dhcp-host=id:$second_duid,,[$ip6],86400" "$root/etc/dhcpd/dhcpdStatic.ori"
check "dnsmasq no longer holds the dynamic IPv6 lease" eval '! dnsmasq_holds "$ip6"'
dhcp6 second6
detail="got $(lease6_summary)"
# dnsmasq grants the lifetime that dhclient asks for (7500 s) when it is
# shorter than the host line's 86400 s; the range would cap it at 3600 s.
check "at its next request the IPv6 client gets the reserved address" \
    eval '[ "$(got6 ip)" = "$ip6" ] && [ "$(got6 life)" -gt 3600 ]'
log_gets_lease6 "$ip6"
entry=$(lease_entry "$ip6")
detail="entry: $entry"
check "the lease list shows the IPv6 lease as reserved" matches "$entry" --arg ip "$ip6" \
    '.reserved == true and .reservedIp == $ip'

# A reservation of its own by the first client's DUID: an address of the
# prefix outside the range.
readonly reserved6=$prefix6::50
call_ok "reservation set of an IPv6 address for a DUID" ORVA.Core.Network.DHCPServer.Reservation 1 set \
    "{\"reservationData\":[{\"clid\":\"$first_duid\",\"ip\":\"$reserved6\",\"hostname\":\"e2e-v6\"}]}"
set_client_mac6 "$client_mac"
dhcp6 first6
detail="got $(lease6_summary)"
check "the client of that DUID is handed the reserved IPv6 address" [ "$(got6 ip)" = "$reserved6" ]

call_ok "IPv6 set: off" "$ipv6_api" 1 set '{"ifname":"eth0","mode":"off"}'
if command -v rdisc6 >/dev/null 2>&1; then
    detail="rdisc6: $(ra off; tr '\n' '|' <"$work/off.ra")"
    check "switched off, the interface sends no router advertisement" eval '! ra off'
fi

# --- a reservation --------------------------------------------------------

call_ok "reservation set" ORVA.Core.Network.DHCPServer.Reservation 1 set \
    "{\"reservationData\":[{\"mac\":\"$client_mac\",\"ip\":\"10.213.0.50\",\"hostname\":\"e2e-pc\"}]}"
dhcp -x hostname:e2e-pc
detail="got $(lease_summary) $(cat "$work/udhcpc.err")"
check "the client's next request gets the reserved address" [ "$(got ip)" = 10.213.0.50 ]
log_gets_lease 10.213.0.50 e2e-pc
entry=$(client_entry 1 10.213.0.50)
detail="entry: $entry"
check "the client list shows the reserved lease as unlimited" matches "$entry" '.expire == "unlimited"'

# --- the lease history ----------------------------------------------------

# shellcheck source=tests/e2e/lease_history.sh
. "$here/lease_history.sh"
lease_history_checks

# --- WPAD and PXE ---------------------------------------------------------

readonly wpad_url=http://10.213.0.1/wpad.dat
call_ok "WPAD set" ORVA.Core.Network.DHCPServer.WPAD 1 set "{\"ifname\":\"eth0\",\"enable\":true,\"url\":\"$wpad_url\"}"
dhcp -O wpad
detail="got $(lease_summary)"
check "a client asking for option 252 receives the URL" [ "$(got wpad)" = "$wpad_url" ]

call_ok "PXE set" ORVA.Core.Network.DHCPServer.PXE 1 set '{"ifname":"eth0","enable":true,
    "startip":"10.213.0.150","endip":"10.213.0.199","netmask":"255.255.255.0",
    "gateway":"10.213.0.1","dns":"10.213.0.1","bootloader":"pxelinux.0"}'
dhcp -V PXEClient
detail="got $(lease_summary)"
check "a client of vendor class PXEClient receives the boot file" [ "$(got boot_file)" = pxelinux.0 ]

# --- DHCP options ----------------------------------------------------------

# shellcheck source=tests/e2e/options.sh
. "$here/options.sh"
options_checks

# shellcheck source=tests/e2e/netboot.sh
. "$here/netboot.sh"
netboot_checks

# shellcheck source=tests/e2e/reservation_lease.sh
. "$here/reservation_lease.sh"
reservation_lease_checks

# shellcheck source=tests/e2e/deny_unknown.sh
. "$here/deny_unknown.sh"
deny_unknown_checks

# --- a restart that fails leaves the previous configuration serving ------
# (run in the DNS part below, which starts and stops "named")

# The configuration files by name and content; the lease files (.leases,
# .log) change with every exchange and are left out.
conf_snapshot() {
    local file
    for file in "$root/etc/dhcpd"/*.conf "$root/etc/dhcpd"/*.info; do
        [ -f "$file" ] || continue
        printf '== %s\n' "${file##*/}"
        cat "$file"
    done
}

# The reserved address and the domain of server_settings' default.
served_as_before() {
    [ "$(got ip)" = 10.213.0.50 ] && [ "$(got domain)" = sim.lan ]
}

stop_named() {
    [ -n "$named_pid" ] || return 0
    kill "$named_pid"
    timeout 10 tail --pid="$named_pid" -f /dev/null 2>/dev/null
    named_pid=
}

# A TCP listener on port 53 of the appliance namespace: a dnsmasq that
# serves DNS cannot bind there and does not start. Waits up to 5 s for it.
start_squatter() {
    local tenths=50
    # Not through in_app: the pid of a backgrounded function would be its
    # subshell's, not the listener's.
    ip netns exec "$app" busybox nc -l -p 53 </dev/null >/dev/null 2>&1 &
    squatter_pid=$!
    until in_app ss -Hlntp 'sport = :53' 2>/dev/null | grep -qF "((\"busybox\",pid=$squatter_pid,"; do
        [ "$tenths" -gt 0 ] && kill -0 "$squatter_pid" 2>/dev/null || return 1
        sleep 0.1
        tenths=$((tenths - 1))
    done
}

stop_squatter() {
    [ -n "$squatter_pid" ] || return 0
    kill -KILL "$squatter_pid" 2>/dev/null
    wait "$squatter_pid" 2>/dev/null
    squatter_pid=
}

# While "named" runs dnsmasq leaves port 53 alone, so a listener can take it;
# with named stopped the next set has dnsmasq serve DNS there again, and its
# restart fails. Called with named running and the settings of
# server_settings (domain sim.lan) in place.
failed_restart_keeps_serving() {
    local files_before desc
    have_tool busybox "busybox, whose nc takes port 53," "the failed-restart checks" || return 0
    if start_squatter; then
        pass "a listener takes port 53 beside a dnsmasq without DNS"
    else
        fail "a listener takes port 53 beside a dnsmasq without DNS" "bound: $(in_app ss -Hlnut 'sport = :53')"
        return 0
    fi
    files_before=$(conf_snapshot)
    stop_named
    reply=$(api "$settings_api" 1 set "$(server_settings true other.lan)") || reply=
    desc=$(jq -r '.error.body.desc // empty' <<<"$reply" 2>/dev/null)
    detail="reply: $reply"
    check "a set whose dnsmasq cannot bind port 53 is refused with 4300" \
        matches "$reply" '.success == false and .error.code == 4300'
    detail="desc: $desc"
    check "... its desc carries dnsmasq's words" \
        grep -qF 'previous configuration is back: dnsmasq: failed to create listening socket for port 53' <<<"$desc"
    detail="$(diff <(printf '%s\n' "$files_before") <(conf_snapshot) | head -n 20)"
    check "... the configuration files are back as before the call" [ "$(conf_snapshot)" = "$files_before" ]
    detail="no dnsmasq pid in $root/run/dnsmasq.pid; $(tail -n 3 "$root/var/log/rc.network.log" 2>/dev/null)"
    check "... dnsmasq runs again" dnsmasq_running
    dhcp
    detail="got $(lease_summary)"
    check "... and serves the previous settings" served_as_before
    reply=$(api "$settings_api" 1 get '{"ifname":"eth0"}') || reply=
    detail="reply: $reply"
    check "... which get shows" matches "$reply" '.success == true and .data.domain == "sim.lan"'
}

# --- the DNS side follows the appliance's own DNS server ------------------

# shellcheck source=tests/e2e/dns_names.sh
. "$here/dns_names.sh"

# The unit tests that start a "named" of their own hold this lock meanwhile.
exec 8>>"${TMPDIR:-/tmp}/orva-named-process.lock"
flock -x -w 120 8 || printf 'note: the named-process lock stayed busy; going on without it\n'
if pgrep -x named >/dev/null 2>&1; then
    printf 'SKIP: a process named "named" runs on this machine: the DNS checks cannot hold\n'
else
    ln -s "$(command -v sleep)" "$work/named"
    "$work/named" 600 &
    named_pid=$!
    call_ok "server settings set while named runs" "$settings_api" 1 set "$(server_settings true)"
    detail="$(in_app ss -Hlnutp 'sport = :53')"
    check "with named running dnsmasq serves no DNS" dns_silent
    dns_names_withheld_checks
    dhcp
    detail="got $(lease_summary)"
    check "... and still serves DHCP" [ "$(got ip)" = 10.213.0.50 ]
    failed_restart_keeps_serving
    stop_named
    stop_squatter
    call_ok "server settings set without named" "$settings_api" 1 set "$(server_settings true)"
    detail="bound to port 53 in $app: $(in_app ss -Hlnutp 'sport = :53')"
    check "without named dnsmasq serves DNS on port 53" dns_listening
    dns_names_checks
fi
exec 8>&-

# --- a refused call changes nothing ---------------------------------------

before=$(dnsmasq_pid)
reply=$(api "$settings_api" 1 set "$(server_settings true $'bad\ndomain')") || reply=
detail="reply: $reply"
check "a domain with a line break is refused with 4302" \
    matches "$reply" '.success == false and .error.code == 4302'
detail="dnsmasq pid before: $before, after: $(dnsmasq_pid)"
same_dnsmasq() {
    [ -n "$before" ] && [ "$(dnsmasq_pid)" = "$before" ]
}
check "the refused call leaves dnsmasq running untouched" same_dnsmasq
dhcp
detail="got $(lease_summary)"
check "... and serving the settings as before" served_as_before

# --- switched off ----------------------------------------------------------

call_ok "server settings set with enable false" "$settings_api" 1 set "$(server_settings false)"
# udhcpc -n exits 1 when it got no lease; any other failure (a timeout, a
# client that did not run) says nothing about the server.
status=0
ip netns exec "$cli" timeout 20 "${udhcpc[@]}" -i eth0 -f -q -n -t 5 -T 1 -A 1 \
    -s "$scripts/udhcpc-report" >"$work/lease" 2>"$work/udhcpc.err" || status=$?
detail="udhcpc exit status $status, got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
no_lease() {
    [ "$status" = 1 ] && [ -z "$(got ip)" ]
}
check "a switched-off interface makes no offer" no_lease

# --- switched on again ------------------------------------------------------
# As the page does it: the settings as get shows them (every subnet off), with
# the switch on; what served before the switch-off serves again.

reply=$(api ORVA.Core.Network.DHCPServer.SwitchedOff 1 get '{"ifname":"eth0"}') || reply=
detail="reply: $reply"
check "the switch-off remembers the subnet and network boot" \
    matches "$reply" '.data.switchedOff and .data.pxe and (.data.subnets | map(.startip)) == ["10.213.0.100"]'
shown=$(api "$settings_api" 1 get '{"ifname":"eth0"}') || shown=
switch_on=$(jq -c '.data | {ifname: "eth0", enable: true, pdns, sdns, leasetime, domain, subnetData: .subnetList}' \
    <<<"$shown") || switch_on=
call_ok "server settings set with enable true, the subnets as get shows them" "$settings_api" 1 set "$switch_on"
dhcp -x hostname:e2e-pc
detail="got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
check "after off and on the client gets its lease again" [ "$(got ip)" = 10.213.0.50 ]
dhcp -V PXEClient
detail="got $(lease_summary)"
check "... and network boot is back" [ "$(got boot_file)" = pxelinux.0 ]

# --- a stale revision is refused --------------------------------------------

loaded=$(api ORVA.Core.Network.DHCPServer.Revision 1 get '{"ifname":"eth0"}' | jq -r '.data.settings') || loaded=
call_ok "a set with the revision just loaded" "$settings_api" 1 set \
    "$(server_settings true | jq -c --arg r "$loaded" '. + {leasetime: 91, revision: $r}')"
before=$(dnsmasq_pid)
reply=$(api "$settings_api" 1 set "$(server_settings false | jq -c --arg r "$loaded" '. + {revision: $r}')") || reply=
detail="reply: $reply"
check "a set over settings that changed since they were loaded is refused with 4300" \
    matches "$reply" '.error.code == 4300 and (.error.body.desc | startswith("the server settings changed"))'
detail="dnsmasq pid before: $before, after: $(dnsmasq_pid)"
check "... and leaves dnsmasq running untouched" same_dnsmasq
dhcp -x hostname:e2e-pc
detail="got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
check "... and serving" [ "$(got ip)" = 10.213.0.50 ]

finish
