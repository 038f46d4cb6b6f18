// The platform's interface list: <root>/etc/orva/interfaces when it exists,
// otherwise the network interfaces of the running system.
#include "core_internal.h"
#include "olibc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Yields interface records from one of two sources, picked afresh on each call: a list file that
// can be read wins, even when it is empty, and otherwise /sys/class/net is scanned. Both paths
// fill the same record, a name cut to fit szIfName and an integer type, so the exported call
// treats them alike. Nothing is cached, so a changed file or system shows at the next call.
constexpr const char* kInterfaceListFile = "/etc/orva/interfaces";

enum IfType { kEthernet = 0, kBond = 1, kWireless = 2, kVlan = 3, kBridge = 4, kOther = 5 };

bool pathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string readFirstLine(const std::string& path)
{
    std::string content;
    if (!olibc::readAll(path, content))
        return std::string();
    return olibc::stripLineEnd(content.substr(0, content.find('\n')));
}

// The tests run from the specific to the general, since bonds, bridges and VLANs on Ethernet also
// report type 1. A VLAN eth0.10 is therefore caught by its uevent or its /proc/net/vlan entry
// before the type file could make it kEthernet.
int sysfsType(const std::string& name)
{
    const std::string dir = "/sys/class/net/" + name;
    if (pathExists(dir + "/bonding"))
        return kBond;
    if (pathExists(dir + "/wireless") || pathExists(dir + "/phy80211"))
        return kWireless;
    if (pathExists(dir + "/bridge"))
        return kBridge;
    std::string uevent;
    olibc::readAll(dir + "/uevent", uevent);
    if (uevent.find("DEVTYPE=vlan") != std::string::npos || pathExists("/proc/net/vlan/" + name))
        return kVlan;
    // A veth device falls through to the type check and counts as Ethernet; another DEVTYPE still
    // unmatched here is kOther.
    if (uevent.find("DEVTYPE=") != std::string::npos && uevent.find("DEVTYPE=veth") == std::string::npos)
        return kOther;
    // ARPHRD_ETHER
    return readFirstLine(dir + "/type") == "1" ? kEthernet : kOther;
}

std::vector<OLIB_NETIF> systemInterfaces()
{
    std::vector<std::pair<long, OLIB_NETIF>> found;
    DIR* dir = opendir("/sys/class/net");
    if (dir == nullptr)
        return {};
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "lo")
            continue;
        const std::string base = "/sys/class/net/" + name;
        if (readFirstLine(base + "/type") == "772") // loopback
            continue;
        OLIB_NETIF rec{};
        snprintf(rec.szIfName, sizeof(rec.szIfName), "%s", name.c_str());
        rec.iType = sysfsType(name);
        found.emplace_back(strtol(readFirstLine(base + "/ifindex").c_str(), nullptr, 10), rec);
    }
    closedir(dir);
    // readdir promises no order, so the records are sorted by ifindex, as numbers: 9 comes before
    // 10. An index that cannot be read parses as 0 and sorts first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<OLIB_NETIF> out;
    out.reserve(found.size());
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

std::vector<OLIB_NETIF> listedInterfaces(const std::string& content)
{
    std::vector<OLIB_NETIF> out;
    for (const olibc::ListedInterface& listed : olibc::listedInterfaceLines(content)) {
        OLIB_NETIF rec{};
        snprintf(rec.szIfName, sizeof(rec.szIfName), "%s", listed.name.c_str());
        rec.iType = listed.type.empty() ? kOther : atoi(listed.type.c_str());
        out.push_back(rec);
    }
    return out;
}

} // namespace

namespace olibc {

std::vector<ListedInterface> listedInterfaceLines(const std::string& content)
{
    std::vector<ListedInterface> out;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ListedInterface listed;
        if (!(fields >> listed.name) || listed.name[0] == '#')
            continue;
        fields >> listed.type;
        for (std::string word; fields >> word;)
            listed.addresses.push_back(word);
        out.push_back(listed);
    }
    return out;
}

std::vector<OLIB_NETIF> interfaceList()
{
    std::string content;
    // Only a failed read leads to the system scan; an empty file means a platform without
    // interfaces.
    if (readAll(rooted(kInterfaceListFile), content))
        return listedInterfaces(content);
    return systemInterfaces();
}

} // namespace olibc

extern "C" int OLIBNetGetInterfaceInfo(OLIB_NETIF* recs, int count, int selector)
{
    (void)selector;
    if (recs == nullptr || count <= 0)
        return -1;
    const std::vector<OLIB_NETIF> list = olibc::interfaceList();
    // count is in records, not bytes, and at most 32 are handed out: with count 40 and 35
    // interfaces the result is 32. An empty list gives 0, not -1.
    const int n = std::min<int>(count, std::min<int>(32, static_cast<int>(list.size())));
    for (int i = 0; i < n; ++i)
        recs[i] = list[static_cast<size_t>(i)];
    return n;
}
