#!/bin/bash
# A reservation's own lease time in the end-to-end test (sourced by run.sh,
# whose helpers it uses: call_ok, check, dhcp, got, lease_summary): the
# reserved client is granted the lease time of its entry, not a fixed day.

# shellcheck disable=SC2016,SC2034,SC2154,SC2317

reservation_lease_checks() {
    call_ok "reservation set with a note and a lease time" ORVA.Core.Network.DHCPServer.Reservation 3 set \
        "{\"reservationData\":[{\"mac\":\"$client_mac\",\"ip\":\"10.213.0.50\",\"hostname\":\"e2e-pc\",
          \"comment\":\"the test client\",\"leasetime\":45}]}"
    dhcp -x hostname:e2e-pc
    detail="got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
    check "the reserved client is granted its own lease time (45 minutes)" reserved_lease_is 2700
}

reserved_lease_is() {
    [ "$(got ip)" = 10.213.0.50 ] && [ "$(got lease)" = "$1" ]
}
