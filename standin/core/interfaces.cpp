// The platform's interface list: <root>/etc/orva/interfaces when it exists,
// otherwise the network interfaces of the running system.
#include "core_internal.h"
#include "olibc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kInterfaceListFile = "/etc/orva/interfaces";

// The type word of a listed line is converted straight to iType, so these numbers are also what
// the interface list file uses: renumbering them changes the meaning of existing files.
enum IfType { kEthernet = 0, kBond = 1, kWireless = 2, kVlan = 3, kBridge = 4, kOther = 5 };

// Each interface's sysfs folder is opened once and its files looked up from
// it: /sys/class/net/NAME is a symbolic link, and walking it again for each of
// the seven files a type takes was most of a list's cost.
bool hasEntry(int dir, const char* name)
{
    struct stat st;
    // Flag 0 follows a symbolic link, so an entry that is a link, as phy80211 is, counts when its
    // target exists.
    return fstatat(dir, name, &st, 0) == 0;
}

// The file's whole text (sysfs files are small); "" when it cannot be read.
std::string readEntry(int dir, const char* name)
{
    std::string content;
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buf[4096];
    for (;;) {
        // An interrupted read is tried again; end of file or another error ends the loop with
        // whatever was collected so far.
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return content;
}

std::string firstLine(const std::string& content)
{
    // Without a line break find gives npos and substr takes the whole text, so empty content
    // yields "".
    return olibc::stripLineEnd(content.substr(0, content.find('\n')));
}

// The order of the tests matters: bonds, wireless interfaces, bridges and VLANs usually name a
// DEVTYPE in uevent too, so the general DEVTYPE test would turn them into kOther if it ran
// earlier.
int sysfsType(int dir, const std::string& name, const std::string& type)
{
    if (hasEntry(dir, "bonding"))
        return kBond;
    if (hasEntry(dir, "wireless") || hasEntry(dir, "phy80211"))
        return kWireless;
    if (hasEntry(dir, "bridge"))
        return kBridge;
    const std::string uevent = readEntry(dir, "uevent");
    struct stat st;
    if (uevent.find("DEVTYPE=vlan") != std::string::npos || stat(("/proc/net/vlan/" + name).c_str(), &st) == 0)
        return kVlan;
    // A veth passes this test despite its DEVTYPE and, with type 1, ends up as kEthernet.
    if (uevent.find("DEVTYPE=") != std::string::npos && uevent.find("DEVTYPE=veth") == std::string::npos)
        return kOther;
    // ARPHRD_ETHER
    return type == "1" ? kEthernet : kOther;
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
        // O_NOFOLLOW must stay out here, since the entry itself is a symbolic link to the
        // interface's folder.
        const int base = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::string type = base >= 0 ? firstLine(readEntry(base, "type")) : std::string();
        if (type == "772") { // loopback
            // A type was read, so base is an open descriptor here and must be closed before the
            // entry is skipped.
            close(base);
            continue;
        }
        OLIB_NETIF rec{};
        snprintf(rec.szIfName, sizeof(rec.szIfName), "%s", name.c_str());
        rec.iType = base >= 0 ? sysfsType(base, name, type) : kOther;
        const std::string index = base >= 0 ? firstLine(readEntry(base, "ifindex")) : std::string();
        found.emplace_back(strtol(index.c_str(), nullptr, 10), rec);
        if (base >= 0)
            close(base);
    }
    closedir(dir);
    // readdir promises no order, so the kernel's interface index decides; compared as numbers, 2
    // comes before 10.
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
        // "wlan0 2" gives kWireless, while "wlan0" alone gives kOther.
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
        // The extraction fails on a blank line, and only a name that was read, thus not empty, has
        // its first character tested.
        if (!(fields >> listed.name) || listed.name[0] == '#')
            continue;
        // When the line ends after the name, this fails and leaves type empty, and the loop below
        // then adds no address.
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
    // A readable file decides alone: if it holds only comments the list is empty, and the system's
    // interfaces are not consulted.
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
    // With room for 64 records and 40 interfaces, 32 are copied; with room for 4, the first 4. The
    // caller is not told that more exist, and records past n stay untouched.
    const int n = std::min<int>(count, std::min<int>(32, static_cast<int>(list.size())));
    for (int i = 0; i < n; ++i)
        recs[i] = list[static_cast<size_t>(i)];
    return n;
}
