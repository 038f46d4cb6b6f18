# The project's lease log (client_list_bench --write-root's
# etc/dhcpd/dhcpd-leases.log: "TIME CLIENT ADDRESS HOSTNAME IFNAME") as Kea
# 2.2's memfile lease file: the same addresses, clients and host names, one
# lease each, in subnet 1. Kea here serves IPv4 only, so an IPv6 record
# (2001:db8::HI:LO with a DUID that ends in the client's MAC) becomes the
# IPv4 lease that the fixture would give its number, 10.x.y.z of HI:LO, for
# that MAC: every record of the fixture is a lease of Kea's.
BEGIN {
    OFS = ","
    print "address,hwaddr,client_id,valid_lifetime,expire,subnet_id,fqdn_fwd,fqdn_rev,hostname,state,user_context"
}

function hex(s,   i, n) {
    n = 0
    for (i = 1; i <= length(s); i++)
        n = n * 16 + index("0123456789abcdef", substr(tolower(s), i, 1)) - 1
    return n
}

{
    address = $3
    mac = $2
    if (index(address, ":") > 0) {
        k = split(address, part, ":")
        i = hex(part[k - 1]) * 65536 + hex(part[k])
        address = sprintf("10.%d.%d.%d", int(i / 65536) % 256, int(i / 256) % 256, i % 256)
        mac = substr($2, length($2) - 16)
    }
    # The log's time is five minutes before dnsmasq's expiry of the lease.
    print address, mac, "01:" mac, 86400, $1 + 300, 1, 0, 0, $4, 0, ""
}
