#!/bin/bash
# The DHCP options in the end-to-end test (sourced by run.sh, whose helpers
# it uses: api, call_ok, check, dhcp, got, lease_summary): a real udhcpc
# client that asks for NTP servers, static routes and the MTU receives what
# was set, for the whole interface and for its subnet; with the options
# removed it receives none of them.

# shellcheck disable=SC2016,SC2034,SC2154,SC2317

readonly option_api=ORVA.Core.Network.DHCPServer.Option

options_checks() {
    call_ok "DHCP options set" "$option_api" 1 set '{"ifname": "eth0", "options": [
        {"option": "ntp-server", "value": ["10.213.0.1", "10.213.0.2"]},
        {"option": 121, "value": [{"network": "10.9.0.0/16", "gateway": "10.213.0.1"},
                                  {"network": "0.0.0.0/0", "gateway": "10.213.0.1"}]},
        {"option": 249, "value": [{"network": "10.9.0.0/16", "gateway": "10.213.0.1"}]},
        {"option": "mtu", "value": 1400, "subnet": 0}]}'
    dhcp -O ntpsrv -O staticroutes -O msstaticroutes -O mtu
    local seen
    seen="got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
    detail=$seen
    check "a client asking for option 42 receives the NTP servers set" [ "$(got ntpsrv)" = "10.213.0.1 10.213.0.2" ]
    detail=$seen
    check "... for option 121 the static routes" \
        [ "$(got staticroutes)" = "10.9.0.0/16 10.213.0.1 0.0.0.0/0 10.213.0.1" ]
    detail=$seen
    check "... for option 249 the routes for older Windows" [ "$(got msstaticroutes)" = "10.9.0.0/16 10.213.0.1" ]
    detail=$seen
    check "... and for option 26 its subnet's MTU" [ "$(got mtu)" = 1400 ]
    call_ok "DHCP options removed" "$option_api" 1 set '{"ifname": "eth0", "options": []}'
    dhcp -O ntpsrv -O staticroutes -O mtu
    detail="got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
    check "without options the client receives none of them" no_options_received
}

no_options_received() {
    [ -n "$(got ip)" ] && [ -z "$(got ntpsrv)$(got staticroutes)$(got mtu)" ]
}
