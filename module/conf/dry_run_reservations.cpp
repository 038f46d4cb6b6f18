/*
 * Checks a reservation list against itself, the stored ranges, the appliance's addresses and the
 * lease log. Leases are first indexed by address; one pass over the list then looks up each entry
 * and remembers the clients and IPv6 addresses met so far. A reservation by MAC is treated as IPv4
 * and any other as IPv6, which decides the member named in the warning and the checks that apply.
 * Address keys must be built the same way for leases and reservations, or the lookups miss.
 */
#include "dry_run.h"

#include "dnsmasq_values.h"

#include <arpa/inet.h>
#include <cctype>
#include <strings.h>
#include <unordered_map>

namespace orva {

namespace {

Problem warning(const std::string& path, const std::string& desc, const char* code)
{
    return Problem{false, path, desc, code};
}

std::string lowered(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

// One key for each way of writing an address: an IPv6 address by its bytes
// ("fd00:0::10" is "fd00::10").
std::string addressKey(const std::string& text, bool ipv4)
{
    // The key of a parsed IPv6 address is its 16 raw bytes, zero bytes included, hence the
    // explicit length. IPv4 text, and text that does not parse, serves as its own key.
    in6_addr a6;
    if (ipv4 || inet_pton(AF_INET6, text.c_str(), &a6) != 1)
        return text;
    return std::string(reinterpret_cast<const char*>(&a6), sizeof(a6));
}

void ipv4Warnings(const Reservation& r, uint32_t address, const std::string& ip,
                  const std::vector<ConfiguredRange>& stored, const std::vector<InterfaceAddress>& appliance,
                  std::vector<Problem>& out)
{
    // Only switched-on ranges can set this, so an address whose subnet is switched off is reported
    // as outside every subnet.
    bool inSubnet = false;
    for (const ConfiguredRange& s : stored) {
        if (!s.enabled)
            continue;
        const Ipv4Range subnet = subnetOf(s.range.first, s.mask);
        if (!subnet.contains(address))
            continue;
        inSubnet = true;
        // The range check below still runs after this one, so an address that is both a subnet's
        // edge and inside its dynamic range gets both warnings.
        if (address == subnet.first || address == subnet.last)
            out.push_back(warning(ip,
                                  r.address + " is the " + (address == subnet.first ? "network" : "broadcast") +
                                      " address of " + s.subnetText(),
                                  address == subnet.first ? "reserved-network" : "reserved-broadcast"));
        if (s.range.contains(address))
            out.push_back(warning(ip,
                                  r.address + " lies inside the dynamic range " + s.startip + "-" + s.endip + " of " +
                                      s.ifname + ": dnsmasq may lease it to another client first",
                                  "reserved-in-range"));
    }
    if (!inSubnet)
        out.push_back(warning(ip, r.address + " lies outside every subnet: no client is served this reservation",
                              "reserved-outside"));
    for (const InterfaceAddress& a : appliance) {
        if (a.ipv4 && a.address == address)
            out.push_back(warning(ip, r.address + " is the appliance's own address", "reserved-appliance"));
    }
}

} // namespace

std::vector<Problem> reservationWarnings(const std::vector<Reservation>& list,
                                         const std::vector<std::string>& entries,
                                         const std::vector<ConfiguredRange>& stored,
                                         const std::vector<InterfaceAddress>& applianceAddresses,
                                         const std::vector<LeaseRecord>& leases)
{
    // Indexed, so that a list and a log of thousands cost one pass each.
    std::unordered_map<std::string, size_t> firstOfClient;
    std::unordered_map<std::string, size_t> firstOfIPv6;
    // Holds pointers into the caller's lease list, which stays unchanged during the call. A
    // multimap, because the log may have several records for one address.
    std::unordered_multimap<std::string, const LeaseRecord*> leaseOf;
    for (const LeaseRecord& l : leases)
        leaseOf.emplace(addressKey(l.ip, l.ipv4), &l);
    std::vector<Problem> out;
    // Stops at the shorter of the two lists, since each reservation needs its path for the
    // warnings.
    for (size_t i = 0; i < list.size() && i < entries.size(); ++i) {
        const Reservation& r = list[i];
        const std::string ip = entries[i] + ".ip";
        const std::string client = entries[i] + (r.byMac ? ".mac" : ".clid");
        // A failed emplace keeps the earlier index, so a third entry for a client also names the
        // first. Lowering makes "AA:BB:CC:00:11:22" and "aa:bb:cc:00:11:22" one client.
        const auto sameClient = firstOfClient.emplace(lowered(r.client), i);
        if (!sameClient.second)
            out.push_back(warning(client,
                                  r.client + " is reserved twice (also " + entries[sameClient.first->second] +
                                      "): dnsmasq serves only the first",
                                  "reserved-twice"));
        if (!r.byMac) {
            // Keyed by bytes, so fd00::10 and fd00:0::10 count as the same address.
            const auto sameAddress = firstOfIPv6.emplace(addressKey(r.address, false), i);
            if (!sameAddress.second)
                out.push_back(
                    warning(ip, r.address + " is reserved twice (also " + entries[sameAddress.first->second] + ")",
                            "reserved-twice"));
        }
        uint32_t address = 0;
        // Text that is no IPv4 address skips these checks without a warning of its own.
        if (r.byMac && parseIPv4(r.address, address))
            ipv4Warnings(r, address, ip, stored, applianceAddresses, out);
        const auto held = leaseOf.equal_range(addressKey(r.address, r.byMac));
        for (auto it = held.first; it != held.second; ++it) {
            const LeaseRecord& l = *it->second;
            // Both families share the index, so the family is compared too. A lease held by the
            // reserved client itself, in any letter case, is no conflict.
            if (l.ipv4 == r.byMac && strcasecmp(l.client.c_str(), r.client.c_str()) != 0)
                out.push_back(warning(ip,
                                      r.address + " is leased to " + l.client + " on " + l.ifname + ": " + r.client +
                                          " gets it only once that lease ends",
                                      "reserved-leased"));
        }
    }
    return out;
}

} // namespace orva
