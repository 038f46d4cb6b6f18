/*
 * Turns the stored subnet records into ConfiguredRange entries that carry the stored texts beside
 * the addresses parsed from them. Both lookups pass through rangeOf, which decides whether a
 * record is kept; the many-interface form joins the per-interface results in the order given.
 */
#include "configured_ranges.h"

#include "dnsmasq_values.h"
#include "subnet_set.h"

namespace orva {

namespace {

// The range of a stored subnet; false when its values do not read as one.
bool rangeOf(const std::string& ifname, const StoredSubnet& stored, ConfiguredRange& range)
{
    range.ifname = ifname;
    range.pxe = stored.pxe;
    range.index = stored.index;
    range.enabled = stored.on;
    range.startip = stored.conf.szStartIP;
    range.endip = stored.conf.szEndIP;
    range.netmask = stored.conf.szNetmask;
    range.gateway = stored.conf.szGateway;
    range.pdns = stored.conf.szPDNS;
    range.sdns = stored.conf.szSDNS;
    range.leaseSeconds = stored.conf.iLeaseTime;
    // First and last may be equal, a range of one address; the comparison comes last because the
    // parses before it fill both ends.
    return parseIPv4(range.startip, range.range.first) && parseIPv4(range.endip, range.range.last) &&
           parseNetmask(range.netmask, range.mask) && range.range.first <= range.range.last;
}

} // namespace

std::string ConfiguredRange::subnetText() const
{
    return ipv4Text(range.first & mask) + "/" + std::to_string(prefixOfMask(mask));
}

std::vector<ConfiguredRange> configuredRanges(const std::string& ifname)
{
    std::vector<ConfiguredRange> out;
    for (const StoredSubnet& stored : storedSubnets(ifname)) {
        ConfiguredRange range;
        if (rangeOf(ifname, stored, range))
            out.push_back(range);
    }
    return out;
}

std::vector<ConfiguredRange> configuredRanges(const std::vector<std::string>& interfaces)
{
    std::vector<ConfiguredRange> out;
    for (const std::string& ifname : interfaces) {
        const std::vector<ConfiguredRange> own = configuredRanges(ifname);
        out.insert(out.end(), own.begin(), own.end());
    }
    return out;
}

} // namespace orva
