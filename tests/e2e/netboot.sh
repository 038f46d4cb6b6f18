#!/bin/bash
# Network boot by architecture in the end-to-end test (sourced by run.sh,
# whose helpers it uses: api, call_ok, check, dhcp, got, lease_summary): real
# udhcpc clients that send an architecture (option 93) receive its boot file
# and the boot server as siaddr; an iPXE client receives the script; while
# the PXE subnet is on its boot loader comes first. Leaves the PXE subnet on,
# as it found it.

# shellcheck disable=SC2016,SC2034,SC2154,SC2317

readonly netboot_api=ORVA.Core.Network.DHCPServer.NetworkBoot
readonly http_boot_url=http://10.213.0.5/bootx64.efi
readonly ipxe_script_url=http://10.213.0.5/boot.ipxe

netboot_checks() {
    call_ok "network boot by architecture set" "$netboot_api" 1 set "{\"ifname\": \"eth0\", \"enable\": true,
        \"nextServer\": \"10.213.0.5\", \"biosFile\": \"undionly.kpxe\", \"uefi64File\": \"ipxe.efi\",
        \"arm64File\": \"grubaa64.efi\",
        \"httpBootUrl\": \"$http_boot_url\", \"ipxeScriptUrl\": \"$ipxe_script_url\"}"
    boot_exchange -V PXEClient -x 0x5d:0007
    check "while the PXE subnet is on, a PXE client of architecture 7 gets its boot loader" \
        [ "$(got boot_file)" = pxelinux.0 ]

    call_ok "PXE set off" ORVA.Core.Network.DHCPServer.PXE 1 set '{"ifname": "eth0", "enable": false}'
    boot_exchange -V PXEClient -x 0x5d:0007
    check "a client sending architecture 7 receives the UEFI boot file and the boot server as siaddr" \
        served_boot ipxe.efi 10.213.0.5
    boot_exchange -V PXEClient -x 0x5d:0000
    check "... one sending architecture 0 the BIOS boot file" served_boot undionly.kpxe 10.213.0.5
    boot_exchange -V PXEClient -x 0x5d:000b
    check "... one sending architecture 11 the UEFI ARM64 boot file" served_boot grubaa64.efi 10.213.0.5
    boot_exchange -V HTTPClient:Arch:00016 -x 0x5d:0010
    check "... one sending architecture 16 the HTTP boot URL and vendor class HTTPClient" http_boot_served
    # User class "iPXE" (option 77), as iPXE sends it.
    boot_exchange -V PXEClient -x 0x5d:0007 -x 0x4d:69505845
    check "a client that runs iPXE already receives the script instead of the loader" \
        served_boot "$ipxe_script_url" 10.213.0.5
    boot_exchange
    check "a client that sends no architecture receives no boot file" eval '[ -n "$(got ip)" ] && [ -z "$(got boot_file)" ]'

    call_ok "network boot by architecture off" "$netboot_api" 1 set '{"ifname": "eth0", "enable": false,
        "uefi64File": "ipxe.efi"}'
    boot_exchange -V PXEClient -x 0x5d:0007
    check "switched off, the client receives no boot file" eval '[ -n "$(got ip)" ] && [ -z "$(got boot_file)" ]'
    call_ok "PXE set on again" ORVA.Core.Network.DHCPServer.PXE 1 set '{"ifname": "eth0", "enable": true,
        "startip": "10.213.0.150", "endip": "10.213.0.199", "netmask": "255.255.255.0",
        "gateway": "10.213.0.1", "dns": "10.213.0.1", "bootloader": "pxelinux.0"}'
}

# boot_exchange UDHCPC-OPTION...: one exchange; its report goes to detail.
boot_exchange() {
    dhcp "$@"
    detail="got $(lease_summary) $(tail -n 2 "$work/udhcpc.err")"
}

served_boot() { # FILE SIADDR
    [ "$(got boot_file)" = "$1" ] && [ "$(got siaddr)" = "$2" ]
}

# The client sent a longer vendor class: "HTTPClient" alone is the server's.
http_boot_served() {
    [ "$(got boot_file)" = "$http_boot_url" ] && [ "$(got vendor)" = HTTPClient ]
}
