// Address texts.
#include "olibc.h"

#include <arpa/inet.h>
#include <cstdint>

extern "C" int BlOLIBIsIpAddr(const char* text)
{
    in_addr addr;
    // inet_pton wants all four decimal parts, so "10.0.1" yields 0, as does an IPv6 text.
    return text != nullptr && inet_pton(AF_INET, text, &addr) == 1 ? 1 : 0;
}

extern "C" int BlOLIBIsv6IpAddrValid(const char* text)
{
    in6_addr addr;
    return text != nullptr && inet_pton(AF_INET6, text, &addr) == 1 ? 1 : 0;
}

extern "C" int ORVANetIsSameSubnet(const char* addr, const char* other, const char* mask)
{
    in_addr a;
    in_addr b;
    in_addr m;
    if (addr == nullptr || other == nullptr || mask == nullptr || inet_pton(AF_INET, addr, &a) != 1 ||
        inet_pton(AF_INET, other, &b) != 1 || inet_pton(AF_INET, mask, &m) != 1)
        return 0;
    return ((a.s_addr ^ b.s_addr) & m.s_addr) == 0 ? 1 : 0;
}
