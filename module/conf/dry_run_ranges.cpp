/*
 * Checks proposed ranges one by one and collects a warning for whatever would not work as meant.
 * Each range is held against its interface's addresses, then its gateway against its subnet, then
 * the range against the earlier proposals and the stored ranges. The subnet is not passed in but
 * derived from the range's first address and mask. A finding does not end the checks, so one range
 * can bring several warnings.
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

Problem warning(const std::string& path, const std::string& desc, const char* code)
{
    return Problem{false, path, desc, code};
}

// An entry's member becomes "subnetData[0].startip"; the PXE request has an empty path, so its
// member stands alone as "startip".
std::string member(const ProposedRange& p, const char* name)
{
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
        out.push_back(warning(member(p, "startip"),
                              "no address of " + p.ifname + " lies in " + subnetText +
                                  ": dnsmasq serves no client from this range",
                              "range-no-address"));
    if (p.range.contains(subnet.first))
        out.push_back(warning(member(p, "startip"), "the range holds the network address " + ipv4Text(subnet.first),
                              "range-network"));
    if (p.range.contains(subnet.last))
        out.push_back(warning(member(p, "endip"), "the range holds the broadcast address " + ipv4Text(subnet.last),
                              "range-broadcast"));
    for (const InterfaceAddress& a : own) {
        if (a.ipv4 && p.range.contains(a.address))
            out.push_back(
                warning(member(p, "startip"),
                        "the range holds the appliance's own address " + ipv4Text(a.address) + " (" + p.ifname + ")",
                        "range-appliance"));
    }
}

// dnsmasq hands the gateway to every client as its router; one outside the
// subnet, or its network or broadcast address, reaches no router at all.
void gatewayWarnings(const ProposedRange& p, std::vector<Problem>& out)
{
    // No gateway, or one that did not read as an address, leaves nothing to compare.
    if (!p.gateway)
        return;
    const Ipv4Range subnet = subnetOf(p.range.first, p.mask);
    const std::string gateway = ipv4Text(*p.gateway);
    const std::string subnetText = ipv4Text(subnet.first) + "/" + std::to_string(prefixOfMask(p.mask));
    if (!subnet.contains(*p.gateway))
        out.push_back(warning(member(p, "gateway"),
                              "the gateway " + gateway + " lies outside the subnet " + subnetText +
                                  ": its clients cannot reach it",
                              "gateway-outside-subnet"));
    else if (*p.gateway == subnet.first)
        out.push_back(warning(member(p, "gateway"),
                              "the gateway " + gateway + " is the network address of " + subnetText,
                              "gateway-network"));
    else if (*p.gateway == subnet.last)
        out.push_back(warning(member(p, "gateway"),
                              "the gateway " + gateway + " is the broadcast address of " + subnetText,
                              "gateway-broadcast"));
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
        gatewayWarnings(p, out);
        // Looking only at earlier entries reports each overlapping pair once, on the later entry,
        // and never compares a range with itself.
        for (size_t j = 0; j < i; ++j) {
            if (p.range.overlaps(proposed[j].range))
                out.push_back(warning(member(p, "startip"),
                                      "the range " + rangeText(p.range) + " overlaps " + proposed[j].path + " (" +
                                          rangeText(proposed[j].range) + ")",
                                      "range-overlap"));
        }
        for (const ConfiguredRange& s : stored) {
            // Both ends belong to a range, so one shared address is enough: .100-.150 overlaps
            // .150-.200.
            if (s.enabled && p.range.overlaps(s.range))
                out.push_back(warning(member(p, "startip"),
                                      "the range " + rangeText(p.range) + " overlaps " + storedName(s),
                                      "range-overlap"));
        }
    }
    return out;
}

} // namespace orva
