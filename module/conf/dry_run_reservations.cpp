#include "dry_run.h"

#include "dnsmasq_values.h"

#include <arpa/inet.h>
#include <cstring>
#include <strings.h>

namespace orva {

namespace {

Problem warning(const std::string& path, const std::string& desc)
{
    return Problem{false, path, desc};
}

bool sameIPv6(const std::string& a, const std::string& b)
{
    in6_addr x;
    in6_addr y;
    return inet_pton(AF_INET6, a.c_str(), &x) == 1 && inet_pton(AF_INET6, b.c_str(), &y) == 1 &&
           memcmp(&x, &y, sizeof(x)) == 0;
}

void ipv4Warnings(const Reservation& r, uint32_t address, const std::string& ip,
                  const std::vector<ConfiguredRange>& stored, const std::vector<InterfaceAddress>& appliance,
                  std::vector<Problem>& out)
{
    bool inSubnet = false;
    for (const ConfiguredRange& s : stored) {
        if (!s.enabled)
            continue;
        const Ipv4Range subnet = subnetOf(s.range.first, s.mask);
        if (!subnet.contains(address))
            continue;
        inSubnet = true;
        if (address == subnet.first || address == subnet.last)
            out.push_back(warning(ip, r.address + " is the " + (address == subnet.first ? "network" : "broadcast") +
                                          " address of " + s.subnetText()));
        if (s.range.contains(address))
            out.push_back(warning(ip, r.address + " lies inside the dynamic range " + s.startip + "-" + s.endip +
                                          " of " + s.ifname + ": dnsmasq may lease it to another client first"));
    }
    if (!inSubnet)
        out.push_back(warning(ip, r.address + " lies outside every subnet: no client is served this reservation"));
    for (const InterfaceAddress& a : appliance) {
        if (a.ipv4 && a.address == address)
            out.push_back(warning(ip, r.address + " is the appliance's own address"));
    }
}

} // namespace

std::vector<Problem> reservationWarnings(const std::vector<Reservation>& list,
                                         const std::vector<std::string>& entries,
                                         const std::vector<ConfiguredRange>& stored,
                                         const std::vector<InterfaceAddress>& applianceAddresses,
                                         const std::vector<LeaseRecord>& leases)
{
    std::vector<Problem> out;
    for (size_t i = 0; i < list.size() && i < entries.size(); ++i) {
        const Reservation& r = list[i];
        const std::string ip = entries[i] + ".ip";
        const std::string client = entries[i] + (r.byMac ? ".mac" : ".clid");
        for (size_t j = 0; j < i; ++j) {
            if (strcasecmp(list[j].client.c_str(), r.client.c_str()) == 0)
                out.push_back(warning(client, r.client + " is reserved twice (also " + entries[j] +
                                                  "): dnsmasq serves only the first"));
            if (!r.byMac && !list[j].byMac && sameIPv6(list[j].address, r.address))
                out.push_back(warning(ip, r.address + " is reserved twice (also " + entries[j] + ")"));
        }
        uint32_t address = 0;
        if (r.byMac && parseIPv4(r.address, address))
            ipv4Warnings(r, address, ip, stored, applianceAddresses, out);
        for (const LeaseRecord& l : leases) {
            const bool same = r.byMac ? l.ipv4 && l.ip == r.address : !l.ipv4 && sameIPv6(l.ip, r.address);
            if (same && strcasecmp(l.client.c_str(), r.client.c_str()) != 0)
                out.push_back(warning(ip, r.address + " is leased to " + l.client + " on " + l.ifname +
                                              ": " + r.client + " gets it only once that lease ends"));
        }
    }
    return out;
}

} // namespace orva
