/*
 * Turns a socket address into the text key under which connections are counted, so that addresses
 * taken as one peer give equal strings.
 */
#include "webapi_serve_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace webapi {

std::string peerKey(const sockaddr* addr)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (addr->sa_family == AF_INET) {
        const in_addr& v4 = reinterpret_cast<const sockaddr_in*>(addr)->sin_addr;
        if ((ntohl(v4.s_addr) >> 24) == 127)
            return "";
        inet_ntop(AF_INET, &v4, text, sizeof(text));
        return text;
    }
    if (addr->sa_family != AF_INET6)
        return "-";
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127))
        return "";
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof(text));
        return text;
    }
    in6_addr prefix{};
    // The lower eight bytes stay zero: 2001:db8:1:2::5 becomes 2001:db8:1:2::/64.
    std::copy(v6.s6_addr, v6.s6_addr + 8, prefix.s6_addr);
    inet_ntop(AF_INET6, &prefix, text, sizeof(text));
    return std::string(text) + "/64";
}

} // namespace webapi
