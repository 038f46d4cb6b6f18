/*
 * Builds the warnings for proposed ranges. Each range is first checked alone against its subnet
 * and the interface's addresses, then against the proposed ranges before it, and last against the
 * stored ranges that are switched on. The checks are independent, so one range can yield several
 * warnings.
 */
#include "dry_run.h"

namespace orva {

namespace {

std::string rangeText(const Ipv4Range& r)
{
    return ipv4Text(r.first) + "-" + ipv4Text(r.last);
}

std::string storedName(const ConfiguredRange& s)
{
    return (s.pxe ? "the PXE range of " : "subnet " + std::to_string(s.index) + " of ") + s.ifname + " (" +
           rangeText(s.range) + ")";
}

Problem warning(const std::string& path, const std::string& desc)
{
    return Problem{false, path, desc};
}

std::string member(const ProposedRange& p, const char* name)
{
    // Gives "subnetData[0].startip" for a list entry and plain "startip" for the PXE request,
    // whose path is empty.
    return p.path.empty() ? name : p.path + "." + name;
}

void addressWarnings(const ProposedRange& p, const std::vector<InterfaceAddress>& own, std::vector<Problem>& out)
{
    bool served = false;
    for (const InterfaceAddress& a : own)
        served = served || (a.ipv4 && (a.address & p.mask) == (p.range.first & p.mask));
    const Ipv4Range subnet = subnetOf(p.range.first, p.mask);
    const std::string subnetText = ipv4Text(subnet.first) + "/" + std::to_string(prefixOfMask(p.mask));
    if (!served)
        out.push_back(warning(member(p, "startip"), "no address of " + p.ifname + " lies in " + subnetText +
                                                        ": dnsmasq serves no client from this range"));
    if (p.range.contains(subnet.first))
        out.push_back(warning(member(p, "startip"), "the range holds the network address " + ipv4Text(subnet.first)));
    if (p.range.contains(subnet.last))
        out.push_back(warning(member(p, "endip"), "the range holds the broadcast address " + ipv4Text(subnet.last)));
    for (const InterfaceAddress& a : own) {
        if (a.ipv4 && p.range.contains(a.address))
            out.push_back(warning(member(p, "startip"), "the range holds the appliance's own address " +
                                                            ipv4Text(a.address) + " (" + p.ifname + ")"));
    }
}

} // namespace

std::vector<Problem> rangeWarnings(const std::vector<ProposedRange>& proposed,
                                   const std::vector<ConfiguredRange>& stored,
                                   const std::vector<InterfaceAddress>& ownAddresses)
{
    std::vector<Problem> out;
    for (size_t i = 0; i < proposed.size(); ++i) {
        const ProposedRange& p = proposed[i];
        addressWarnings(p, ownAddresses, out);
        // Looking only at earlier entries reports each overlapping pair once, at the later entry,
        // and never compares a range with itself.
        for (size_t j = 0; j < i; ++j) {
            if (p.range.overlaps(proposed[j].range))
                out.push_back(warning(member(p, "startip"), "the range " + rangeText(p.range) + " overlaps " +
                                                                proposed[j].path + " (" +
                                                                rangeText(proposed[j].range) + ")"));
        }
        for (const ConfiguredRange& s : stored) {
            if (s.enabled && p.range.overlaps(s.range))
                out.push_back(
                    warning(member(p, "startip"), "the range " + rangeText(p.range) + " overlaps " + storedName(s)));
        }
    }
    return out;
}

} // namespace orva
