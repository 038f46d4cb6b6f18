#!/bin/bash
# Client host names in the appliance's DNS in the end-to-end test (sourced by
# run.sh, whose helpers it uses: api, call_ok, check, dhcp, got, in_app,
# lease_summary, matches, set_client_mac): from the client's namespace a
# DHCP client's name and a reservation's name resolve as NAME.DOMAIN at the
# appliance's address (a reservation's name once its client holds the
# lease, as dnsmasq publishes names of leases only); while "named" runs nothing is published and the DNS
# row says why.

# shellcheck disable=SC2016,SC2034,SC2154,SC2317

readonly dns_api=ORVA.Core.Network.DHCPServer.DNS
readonly dyn_mac=02:13:00:00:00:40

# resolved NAME: the address the appliance's DNS answers for NAME, asked
# from the client's namespace; empty when it answers none. udhcpc's report
# script configures no address, so the question goes from one outside the
# range, there for the question only.
resolved() {
    ip -n "$cli" addr add 10.213.0.250/24 dev eth0 2>/dev/null
    ip netns exec "$cli" timeout 10 busybox nslookup "$1" 10.213.0.1 2>/dev/null |
        awk '/^Name:/ { named = 1; next } named && /^Address:/ { sub(/^Address:[ \t]*/, ""); print; exit }'
    ip -n "$cli" addr del 10.213.0.250/24 dev eth0 2>/dev/null
}

# Called while "named" runs, after a server-settings set.
dns_names_withheld_checks() {
    local reply
    reply=$(api "$dns_api" 1 get '{}') || reply=
    detail="reply: $reply"
    check "while named runs the DNS row says that no name is published, and why" matches "$reply" \
        '.data.served == false and .data.domains == {} and
         (.data.reason | test("own DNS server \\(named\\) answers DNS here"))'
    detail="$(ls "$root/etc/dhcpd")"
    check "... and no names fragment is written" eval '! ls "$root/etc/dhcpd"/dns-names-* >/dev/null 2>&1'
}

# Called once named is gone and a set has had dnsmasq serve DNS again, with
# the settings of server_settings (domain sim.lan) and the reservation of
# $client_mac at 10.213.0.50 as "e2e-pc" in place.
dns_names_checks() {
    local reply dyn_ip
    have_tool busybox "busybox, whose nslookup asks the appliance," "the DNS name checks" || return 0
    reply=$(api "$dns_api" 1 get '{}') || reply=
    detail="reply: $reply"
    check "the DNS row names the domain of the subnet" matches "$reply" \
        '.data.served == true and .data.domains.eth0 == [{"subnet": "10.213.0.0/24", "domain": "sim.lan"}]'

    set_client_mac "$dyn_mac"
    dhcp -x hostname:e2e-laptop
    dyn_ip=$(got ip)
    detail="got $(lease_summary); e2e-laptop.sim.lan resolved as '$(resolved e2e-laptop.sim.lan)'"
    check "a client's DHCP host name resolves as NAME.DOMAIN to its leased address" \
        eval '[ -n "$dyn_ip" ] && [ "$(resolved e2e-laptop.sim.lan)" = "$dyn_ip" ]'

    # The reserved client sends no name of its own: the reservation's is
    # the one it is known by.
    set_client_mac "$client_mac"
    dhcp
    detail="got $(lease_summary); e2e-pc.sim.lan resolved as '$(resolved e2e-pc.sim.lan)'"
    check "a reservation's host name resolves as NAME.DOMAIN to the reserved address" \
        eval '[ "$(got ip)" = 10.213.0.50 ] && [ "$(resolved e2e-pc.sim.lan)" = 10.213.0.50 ]'
    detail="other.sim.lan resolved as '$(resolved other.sim.lan)'"
    check "... and a name no client holds resolves to nothing" [ -z "$(resolved other.sim.lan)" ]
}
