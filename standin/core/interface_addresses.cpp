// The addresses of one interface of the platform's list: the ADDRESS/PREFIX
// words that its line in <root>/etc/orva/interfaces names after the type, or,
// for a line that names none and for the running system's own list, the
// addresses the interface holds now (getifaddrs, in this network namespace).
#include "core_internal.h"
#include "olibc.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kInterfaceListFile = "/etc/orva/interfaces";

int prefixLength(const sockaddr* mask)
{
    if (mask == nullptr)
        return 0;
    const unsigned char* bytes = nullptr;
    size_t count = 0;
    if (mask->sa_family == AF_INET) {
        bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(mask)->sin_addr);
        count = 4;
    } else if (mask->sa_family == AF_INET6) {
        bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
        count = 16;
    }
    int bits = 0;
    for (size_t i = 0; i < count; ++i)
        bits += __builtin_popcount(bytes[i]);
    return bits;
}

std::vector<std::string> systemAddresses(const std::string& ifname)
{
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || ifname != a->ifa_name)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = a->ifa_addr->sa_family;
        const void* addr = nullptr;
        if (family == AF_INET)
            addr = &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
        else if (family == AF_INET6)
            addr = &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr;
        if (addr == nullptr || inet_ntop(family, addr, text, sizeof(text)) == nullptr)
            continue;
        out.push_back(std::string(text) + "/" + std::to_string(prefixLength(a->ifa_netmask)));
    }
    freeifaddrs(list);
    return out;
}

// The addresses that the interface's line names; false when the file has
// no line for it.
bool listedAddresses(const std::string& content, const std::string& ifname, std::vector<std::string>& out)
{
    for (const olibc::ListedInterface& listed : olibc::listedInterfaceLines(content)) {
        if (listed.name == ifname) {
            out = listed.addresses;
            return true;
        }
    }
    return false;
}

bool isListed(const std::string& ifname)
{
    for (const OLIB_NETIF& rec : olibc::interfaceList()) {
        if (ifname == std::string(rec.szIfName, strnlen(rec.szIfName, sizeof(rec.szIfName))))
            return true;
    }
    return false;
}

} // namespace

extern "C" int OLIBNetGetInterfaceAddrs(const char* ifname, char* buf, size_t cbBuf)
{
    if (ifname == nullptr || buf == nullptr || cbBuf == 0 || !isListed(ifname))
        return -1;
    std::vector<std::string> addresses;
    std::string content;
    if (!olibc::readAll(olibc::rooted(kInterfaceListFile), content) || !listedAddresses(content, ifname, addresses) ||
        addresses.empty())
        addresses = systemAddresses(ifname);
    std::string joined;
    for (const std::string& a : addresses)
        joined += (joined.empty() ? "" : " ") + a;
    if (joined.size() >= cbBuf)
        return -1;
    memcpy(buf, joined.c_str(), joined.size() + 1);
    return static_cast<int>(addresses.size());
}
