#include "subnet_set.h"

#include "activation.h"
#include "pxe_files.h"
#include "subnet_files.h"
#include "util/file_io.h"
#include "util/log.h"

#include <algorithm>
#include <dirent.h>
#include <set>

// What these steps log is what the calls that change subnets log.
static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

// dnsmasq's lease time for a range line that names none.
constexpr int kDnsmasqDefaultLeaseSeconds = 3600;
// More digits than any index that fits a tag.
constexpr size_t kMaxIndexDigits = 5;

// The reader sets -1 for a range line without a lease item. Formatted as it is, that would put
// "-1" into the new line, so the time that dnsmasq grants by default is written out instead. A
// lease of 0 is left alone.
void keepServedLeaseTime(DHCP_SERVER_CONF& conf)
{
    if (conf.iLeaseTime < 0)
        conf.iLeaseTime = kDnsmasqDefaultLeaseSeconds;
}

// The index of an ordinary pair's file name "dhcpd-<if>-<if><index>.conf" or
// ".info", -1 for any other name. The index is written without leading zeros.
int ordinaryIndexOf(const std::string& name, const std::string& prefix)
{
    if (name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const size_t dot = name.rfind('.');
    // For "dhcpd-eth0-eth01.conf" the prefix "dhcpd-eth0-eth0" has 15 characters and the dot is at
    // 16, which leaves "1" as the index. A dot at 15 would mean that there are no digits.
    if (dot == std::string::npos || dot <= prefix.size())
        return -1;
    const std::string suffix = name.substr(dot);
    const std::string digits = name.substr(prefix.size(), dot - prefix.size());
    // At most 5 digits reach stoi, so it cannot overflow and throw. "01" is refused because
    // ordinaryTag would turn its index 1 into the name of a different file.
    if ((suffix != ".conf" && suffix != ".info") || digits.size() > kMaxIndexDigits ||
        (digits.size() > 1 && digits[0] == '0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(digits);
}

} // namespace

bool hasSubnetConf(const std::string& ifname, const std::string& tag)
{
    return isReadable(subnetConfPath(ifname.c_str(), tag.c_str()).c_str());
}

std::vector<int> storedOrdinaryIndexes(const std::string& ifname)
{
    // A .conf and its .info yield the same index, which the set keeps once. It also sorts by
    // number, so 2 comes before 10, while readdir promises no order.
    std::set<int> indexes;
    const std::string dir = resolvePath(DHCPD_CONF_DIR);
    DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
    // A directory that cannot be resolved or opened looks the same to callers as an interface
    // without subnets.
    if (d == nullptr)
        return {};
    const std::string prefix = "dhcpd-" + ifname + "-" + ifname;
    while (const dirent* entry = readdir(d)) {
        const int index = ordinaryIndexOf(entry->d_name, prefix);
        if (index >= 0)
            indexes.insert(index);
    }
    closedir(d);
    return std::vector<int>(indexes.begin(), indexes.end());
}

std::string firstOrdinaryTag(const std::string& ifname)
{
    for (const int index : storedOrdinaryIndexes(ifname)) {
        std::string tag = ordinaryTag(ifname.c_str(), index);
        if (hasSubnetConf(ifname, tag))
            return tag;
    }
    return ordinaryTag(ifname.c_str(), 0);
}

bool anySubnetOn(const std::string& ifname)
{
    // isIfTagEnable answers 0 for a subnet that is on. The .conf is tested first, so a lone .info
    // saying "yes" does not count.
    const auto on = [&ifname](const std::string& tag) {
        return hasSubnetConf(ifname, tag) && isIfTagEnable(ifname.c_str(), tag.c_str()) == 0;
    };
    for (const int index : storedOrdinaryIndexes(ifname))
        if (on(ordinaryTag(ifname.c_str(), index)))
            return true;
    return on(DHCPD_PXE_TAG);
}

// An empty Outcome means success: the first one that holds a failure, from a read or from visit,
// ends the walk and is returned. The indexes are collected before the first visit, so files
// changed by visit do not alter which ones are walked.
Outcome forEachOrdinarySubnet(const std::string& ifname, const char* readDesc,
                              const std::function<Outcome(DHCP_SERVER_CONF&, const std::string& tag)>& visit)
{
    int expected = 0;
    for (const int index : storedOrdinaryIndexes(ifname)) {
        const std::string tag = ordinaryTag(ifname.c_str(), index);
        if (!hasSubnetConf(ifname, tag))
            continue; // a .info without its .conf serves nothing
        // With indexes 0, 2 and 3 stored, 2 is reported because 1 was expected; expected then
        // becomes 3, so each gap is logged once. The subnet behind the gap is still visited.
        if (index != expected)
            LOG_WARN("Subnet %s of %s stands behind a gap", tag.c_str(), ifname.c_str());
        expected = index + 1;
        DHCP_SERVER_CONF conf{};
        if (ORVADHCPGetDhcpServerConf(tag.c_str(), ifname.c_str(), &conf) == 0) {
            LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
            return operationFailed(readDesc);
        }
        if (Outcome failed = visit(conf, tag))
            return failed;
    }
    return std::nullopt;
}

std::vector<StoredSubnet> storedSubnets(const std::string& ifname)
{
    std::vector<StoredSubnet> out;
    const auto add = [&](const std::string& tag, bool pxe, int index) {
        StoredSubnet s;
        s.pxe = pxe;
        s.index = index;
        if (!hasSubnetConf(ifname, tag) || ORVADHCPGetDhcpServerConf(tag.c_str(), ifname.c_str(), &s.conf) == 0)
            return;
        s.on = isIfTagEnable(ifname.c_str(), tag.c_str()) == 0;
        out.push_back(s);
    };
    for (const int index : storedOrdinaryIndexes(ifname))
        add(ordinaryTag(ifname.c_str(), index), false, index);
    add(DHCPD_PXE_TAG, true, 0);
    return out;
}

// With enable false only the .info is handed over, and the settings in the stored .conf stay as
// they are. The caller's record may come back with its lease time filled in.
void storeSubnet(ConfChange& change, DHCP_SERVER_CONF& conf, bool enable)
{
    keepServedLeaseTime(conf);
    const std::string ifname = memberText(conf.szIfName);
    const std::string tag = memberText(conf.szTag);
    change.write(subnetInfoPath(ifname.c_str(), tag.c_str()), formatEnableInfo(enable));
    if (enable)
        change.write(subnetConfPath(ifname.c_str(), tag.c_str()), formatSubnetConf(conf));
}

void storeOrdinarySubnet(ConfChange& change, DHCP_SERVER_CONF& conf, bool activated)
{
    conf.iEnable = activated ? 1 : 0;
    // The .conf holds the new settings whether the subnet is on or off.
    storeSubnet(change, conf, true);
    // The call above has handed over "yes" for the .info along with the .conf. This one has to
    // follow it, so that "no" is the later text for that path.
    if (!activated)
        storeSubnet(change, conf, false);
}

// The PXE pair is not visited and keeps its state; a caller that wants it off has to use storePxe
// as well.
Outcome switchOffOrdinarySubnets(ConfChange& change, const std::string& ifname)
{
    return forEachOrdinarySubnet(ifname, "cannot get dhcp server config!",
                                 [&](DHCP_SERVER_CONF& conf, const std::string&) -> Outcome {
                                     storeSubnet(change, conf, false);
                                     return std::nullopt;
                                 });
}

bool loadPxe(const std::string& ifname, DHCP_PXE_SERVER_CONF& pxe)
{
    return ORVANetGetDhcpPXEServerConf(DHCPD_PXE_TAG, ifname.c_str(), &pxe) != 0;
}

// Unlike storeSubnet, this hands over the .conf even when the pair is switched off, so changed PXE
// settings are kept for later.
void storePxe(ConfChange& change, DHCP_PXE_SERVER_CONF& pxe, bool on)
{
    pxe.stConf.iEnable = on ? 1 : 0;
    keepServedLeaseTime(pxe.stConf);
    const std::string ifname = memberText(pxe.stConf.szIfName);
    const std::string tag = memberText(pxe.stConf.szTag);
    change.write(subnetInfoPath(ifname.c_str(), tag.c_str()), formatEnableInfo(on));
    change.write(subnetConfPath(ifname.c_str(), tag.c_str()), formatPxeConf(pxe));
}

// Removes the pairs from index first upwards: with 0, 1, 2 and 5 stored, first 2 removes 2 and 5,
// and first 0 removes them all. Working from the listing rather than counting up reaches pairs
// behind a gap.
void pruneOrdinarySubnets(ConfChange& change, const std::string& ifname, int first)
{
    for (const int index : storedOrdinaryIndexes(ifname)) {
        if (index < first)
            continue;
        const std::string tag = ordinaryTag(ifname.c_str(), index);
        // Both names are handed over even if just one of the files exists, so a lone .info goes
        // too.
        change.remove(subnetConfPath(ifname.c_str(), tag.c_str()));
        change.remove(subnetInfoPath(ifname.c_str(), tag.c_str()));
    }
}

} // namespace orva
