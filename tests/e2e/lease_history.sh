#!/bin/bash
# The lease history in the end-to-end test (sourced by run.sh, whose
# helpers it uses: api, check, pass, fail, matches, in_app, dhcp, got,
# set_client_mac, ...): a real udhcpc client's grant, renewal and release
# and an expiry of its lease each appear with their times, and the lease
# release call's end of a lease shows as a release.
#
# A real expiry takes dnsmasq's shortest lease time, two minutes, which is
# too long here. The expiry is the one dnsmasq reports for a lease that ran
# out while it was stopped (an appliance that was off across a lease's end):
# dnsmasq is stopped, its lease file given the lease's end as past, and at
# its start dnsmasq runs its lease script with "del" for that lease, as it
# does for every ended lease it reads back.

# shellcheck disable=SC2016,SC2034,SC2154,SC2317

readonly history_api=ORVA.Core.Network.DHCPServer.LeaseHistory
readonly history_mac=02:13:00:00:00:30

# history_of CLIENT: the client's events, oldest first, one JSON list.
history_of() {
    api "$history_api" 1 list "{\"client\":\"$1\"}" | jq -c '.data.historyList | reverse'
}

# event_of CLIENT EVENT: the client's latest event of that kind; waits up
# to 5 s for it (dnsmasq runs its script after it has answered).
event_of() {
    local tenths=50 found
    while :; do
        found=$(history_of "$1" | jq -ce --arg e "$2" '[.[] | select(.event == $e)] | last // empty' 2>/dev/null) &&
            [ -n "$found" ] && { printf '%s\n' "$found"; return 0; }
        [ "$tenths" -gt 0 ] || return 1
        sleep 0.1
        tenths=$((tenths - 1))
    done
}

# is JSON JQ-ARGUMENT...: as matches, but an empty JSON (no event found) is
# false (jq 1.6 -e says true for no input).
is() {
    [ -n "$1" ] && matches "$@"
}

# within EVENT FROM TO: the event's time lies in [FROM, TO].
within() {
    is "$1" --argjson from "$2" --argjson to "$3" '.time >= $from and .time <= $to'
}

history_client_pid=
stop_history_client() {
    [ -n "$history_client_pid" ] || return 0
    kill -TERM "$history_client_pid" 2>/dev/null
    timeout 10 tail --pid="$history_client_pid" -f /dev/null 2>/dev/null
    history_client_pid=
}

lease_history_checks() {
    local before after granted renewed released expired ip ended entry

    # A client that stays: udhcpc in the foreground, its address on its
    # interface (it renews and releases from it), releasing on exit (-R).
    cat >"$work/history-client-script" <<'SCRIPT'
#!/bin/sh
case $1 in bound | renew) ip addr replace "$ip/$mask" dev "$interface" ;; esac
exit 0
SCRIPT
    chmod 0755 "$work/history-client-script"
    set_client_mac "$history_mac"
    before=$(date +%s)
    ip netns exec "$cli" "${udhcpc[@]}" -i eth0 -f -R -t 8 -T 1 -A 1 -x hostname:e2e-history \
        -s "$work/history-client-script" >"$work/history-client.out" 2>&1 &
    history_client_pid=$!
    granted=$(event_of "$history_mac" granted) || granted=
    after=$(date +%s)
    ip=$(jq -r '.ip // empty' <<<"$granted" 2>/dev/null)
    granted_ok() {
        within "$granted" "$before" "$after" && is "$granted" --arg mac "$history_mac" \
            '.client == $mac and .ifname == "eth0" and .hostname == "e2e-history" and .expiry == .time + 5400 and
             (.ip | startswith("10.213.0.1"))'
    }
    detail="event: $granted; history: $(history_of "$history_mac")"
    check "the history shows a real client's grant with its time, lease end and host name" granted_ok

    # udhcpc renews on SIGUSR1; a second later the lease's end moves on.
    sleep 1
    before=$(date +%s)
    kill -USR1 "$history_client_pid" 2>/dev/null
    renewed=$(event_of "$history_mac" renewed) || renewed=
    after=$(date +%s)
    renewed_ok() {
        within "$renewed" "$before" "$after" &&
            is "$renewed" --arg ip "$ip" --argjson g "${granted:-null}" '.ip == $ip and .expiry > $g.expiry'
    }
    detail="event: $renewed; grant: $granted"
    check "... its renewal, with the later lease end" renewed_ok

    before=$(date +%s)
    stop_history_client
    released=$(event_of "$history_mac" released) || released=
    after=$(date +%s)
    released_ok() {
        within "$released" "$before" "$after" && is "$released" --arg ip "$ip" '.ip == $ip'
    }
    detail="event: $released; udhcpc: $(tail -n 3 "$work/history-client.out" | tr '\n' '|')"
    check "... its release when udhcpc exits" released_ok
    ip -n "$cli" addr flush dev eth0 scope global

    entry=$(api "$history_api" 1 lastseen "{\"clients\":[\"${history_mac^^}\"]}" | jq -c '.data.lastSeen[0]')
    detail="last seen: $entry; release: $released"
    check "last seen is the release, for the client in any letter case" \
        is "$entry" --argjson r "${released:-null}" '.seen and .event == "released" and .time == $r.time'

    # The expiry: a new lease, dnsmasq stopped, the lease's end put in the
    # past, dnsmasq started again.
    dhcp -x hostname:e2e-history
    ip=$(got ip)
    ended=$(($(date +%s) - 30))
    ORVA_ROOT=$root in_app "$root/etc/rc.network" stop-dhcp
    awk -v mac="$history_mac" -v ended="$ended" '$2 == mac { $1 = ended } { print }' \
        "$root/etc/dhcpd/dhcpd.conf.leases" >"$work/leases" && cat "$work/leases" >"$root/etc/dhcpd/dhcpd.conf.leases"
    ORVA_ROOT=$root in_app "$root/etc/rc.network" nat-restart-dhcp
    expired=$(event_of "$history_mac" expired) || expired=
    detail="event: $expired; dnsmasq leases: $(tr '\n' '|' <"$root/etc/dhcpd/dhcpd.conf.leases")"
    check "... and the expiry of its next lease, at the lease's end" \
        is "$expired" --arg ip "$ip" --argjson ended "$ended" '.ip == $ip and .time == $ended and .expiry == $ended'

    # The lease release call's end of the first client's lease, before the
    # second client was handed the address.
    entry=$(api "$history_api" 1 list "{\"address\":\"$first_ip\"}" | jq -c '.data.historyList | reverse')
    detail="history of $first_ip: $entry"
    check "the history of an address shows the release call's end of a lease, then the next client's grant" \
        is "$entry" --arg a "$client_mac" --arg b "$second_mac" \
        '[.[] | "\(.client) \(.event)"] | join(",") | test("\($a) released,\($b) granted")'
    set_client_mac "$client_mac"
}
