/*
 * Walks the lease text once, line by line, until the record of the address turns up; the duid line
 * on the way marks where the IPv6 part starts and supplies the server's DUID. heldLease adds only
 * the reading of the file and turns a failed read into a result with found false.
 */
#include "held_lease.h"

#include "conf/dhcp_server_conf.h"
#include "lease_text.h"

#include <arpa/inet.h>
#include <cstring>
#include <vector>

namespace orva {

bool sameIPv6(const std::string& a, std::string_view b)
{
    in6_addr x;
    in6_addr y;
    return inet_pton(AF_INET6, a.c_str(), &x) == 1 && inet_pton(AF_INET6, std::string(b).c_str(), &y) == 1 &&
           memcmp(&x, &y, sizeof(x)) == 0;
}

HeldLease findHeldLease(std::string_view content, const std::string& ip, bool ipv4)
{
    HeldLease out;
    std::vector<std::string_view> lines;
    splitLines(content, lines);
    bool inIPv6 = false;
    for (const std::string_view line : lines) {
        LeaseFields fields;
        splitAtSpaces(withoutLineEnd(cText(line)), fields);
        if (fields.count == 2 && fields.field[0] == "duid") {
            // The IPv6 leases follow.
            inIPv6 = true;
            out.serverId = std::string(fields.field[1]);
            continue;
        }
        // Too short for a lease, or in the other family's part of the file: an IPv4 search matches
        // only before the duid line, an IPv6 search only after it.
        if (fields.count < 5 || inIPv6 == ipv4)
            continue;
        if (ipv4 ? fields.field[2] != ip : !sameIPv6(ip, fields.field[2]))
            continue;
        out.found = true;
        if (ipv4) {
            out.mac = std::string(fields.field[1]);
        } else {
            std::string_view iaid = fields.field[1];
            out.temporary = !iaid.empty() && iaid[0] == 'T';
            if (out.temporary)
                iaid.remove_prefix(1);
            out.iaid = std::string(iaid);
        }
        if (fields.field[4] != "*")
            out.clientId = std::string(fields.field[4]);
        return out;
    }
    // A fresh record, since out may already carry the server's DUID though no lease matched.
    return HeldLease();
}

HeldLease heldLease(const std::string& ip, bool ipv4)
{
    std::string content;
    if (!loadFile(DHCPD_LEASE_FILE, content))
        return HeldLease();
    return findHeldLease(content, ip, ipv4);
}

} // namespace orva
