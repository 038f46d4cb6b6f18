/*
 * Turns the stored subnet pairs of an interface into typed address ranges. Ordinary subnets are
 * read by rising index until a file is not readable, then the PXE subnet is tried; readRange loads
 * and checks each pair. The overload for several interfaces joins their lists in the order given.
 */
#include "configured_ranges.h"

#include "activation.h"
#include "dhcp_server_conf.h"
#include "dnsmasq_values.h"
#include "subnet_files.h"
#include "util/file_io.h"

#include <cstring>

namespace orva {

namespace {

// Fills range from the stored pair of tag; false when there is none or its
// values do not read as a range.
bool readRange(const std::string& ifname, const std::string& tag, ConfiguredRange& range)
{
    if (!isReadable(subnetConfPath(ifname.c_str(), tag.c_str()).c_str()))
        return false;
    DHCP_SERVER_CONF conf;
    memset(&conf, 0, sizeof(conf));
    // A result of 0 is a failure here, whereas isIfTagEnable below reports a switched-on subnet
    // with 0.
    if (ORVADHCPGetDhcpServerConf(tag.c_str(), ifname.c_str(), &conf) == 0)
        return false;
    range.ifname = ifname;
    range.enabled = isIfTagEnable(ifname.c_str(), tag.c_str()) == 0;
    range.startip = conf.szStartIP;
    range.endip = conf.szEndIP;
    range.netmask = conf.szNetmask;
    range.leaseSeconds = conf.iLeaseTime;
    // The text members are already filled when this check fails, so a caller must drop the range
    // on false.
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
    for (int index = 0;; ++index) {
        const std::string tag = ordinaryTag(ifname.c_str(), index);
        // The first unreadable index ends the scan, so a subnet behind a gap is not seen. A
        // readable pair with bad values is only skipped, and later ones keep their own index.
        if (!isReadable(subnetConfPath(ifname.c_str(), tag.c_str()).c_str()))
            break;
        ConfiguredRange range;
        range.index = index;
        if (readRange(ifname, tag, range))
            out.push_back(range);
    }
    ConfiguredRange pxe;
    pxe.pxe = true;
    if (readRange(ifname, DHCPD_PXE_TAG, pxe))
        out.push_back(pxe);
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
