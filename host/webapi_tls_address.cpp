#include "webapi_tls.h"
#include "webapi_tls_pair.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>

namespace webapi {

// Decided on the address as a number: a host name such as "127.example.net"
// starts like a loopback address but may resolve to one on any network, and
// the server would then speak plain HTTP there.
bool isLoopback(const std::string& address)
{
    if (address == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

bool needsTls(const ServeArgs& args)
{
    return !isLoopback(args.listen) || !args.tlsCert.empty();
}

namespace {

bool isAddress(const std::string& name)
{
    unsigned char bytes[16];
    return inet_pton(AF_INET, name.c_str(), bytes) == 1 || inet_pton(AF_INET6, name.c_str(), bytes) == 1;
}

// The addresses of the machine's interfaces of the family (AF_INET or
// AF_INET6), as "IP:ADDRESS".
void addInterfaceAddresses(int family, std::vector<std::string>& names)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != family)
            continue;
        char text[INET6_ADDRSTRLEN] = "";
        const void* bytes =
            family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr)
                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr);
        if (inet_ntop(family, bytes, text, sizeof(text)) != nullptr)
            names.push_back(std::string("IP:") + text);
    }
    freeifaddrs(list);
}

} // namespace

std::vector<std::string> certificateNames(const std::string& listen)
{
    std::vector<std::string> names;
    if (listen != "0.0.0.0" && listen != "::") {
        names.push_back((isAddress(listen) ? "IP:" : "DNS:") + listen);
        return names;
    }
    addInterfaceAddresses(AF_INET, names);
    if (listen == "::")
        addInterfaceAddresses(AF_INET6, names);
    char host[256] = "";
    if (gethostname(host, sizeof(host) - 1) == 0 && host[0] != '\0' && !isAddress(host))
        names.push_back(std::string("DNS:") + host);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace webapi
