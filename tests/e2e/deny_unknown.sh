#!/bin/bash
# "Serve only reserved clients" in the end-to-end test (sourced by run.sh,
# whose helpers it uses: call_ok, check, dhcp, got, lease_summary,
# server_settings, set_client_mac): with the server settings' denyUnknown
# on, an unreserved udhcpc gets no lease and the reserved one still gets its
# address; a version 1 set keeps it on; a version 2 set without it serves
# everyone again. Needs client_mac reserved (reservation_lease_checks).

# shellcheck disable=SC2016,SC2034,SC2154,SC2317

deny_unknown_checks() {
    call_ok "server settings set (version 2) serving only reserved clients" "$settings_api" 2 set \
        "$(server_settings true | jq -c '. + {denyUnknown: true}')"
    set_client_mac "$second_mac"
    dhcp -x hostname:e2e-stranger
    detail="got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
    check "an unreserved client gets no lease while only reserved clients are served" no_lease_received
    set_client_mac "$client_mac"
    dhcp -x hostname:e2e-pc
    detail="got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
    check "... and the reserved client gets its address" [ "$(got ip)" = 10.213.0.50 ]

    call_ok "a version 1 server settings set" "$settings_api" 1 set "$(server_settings true)"
    set_client_mac "$second_mac"
    dhcp -x hostname:e2e-stranger
    detail="got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
    check "... keeps serving only reserved clients" no_lease_received

    call_ok "a version 2 set without denyUnknown" "$settings_api" 2 set "$(server_settings true)"
    dhcp -x hostname:e2e-stranger
    detail="got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
    check "... serves the unreserved client again" [ -n "$(got ip)" ]
    set_client_mac "$client_mac"
}

no_lease_received() {
    [ -z "$(got ip)" ]
}
