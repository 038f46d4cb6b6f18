/*
 * Turns IPv6 text into sixteen bytes in network order and back, and answers questions of prefix
 * and scope on those bytes. Text enters through parseIPv6; the halves, the masking and the
 * comparisons then work on the array alone and keep no state.
 */
#include "ipv6_address.h"

#include <arpa/inet.h>
#include <cstring>

namespace orva {

bool parseIPv6(const std::string& text, Ipv6Bytes& out)
{
    in6_addr a;
    // inet_pton stops at the first NUL, so ::1 followed by a NUL and more characters would pass
    // without the search.
    if (text.find('\0') != std::string::npos || inet_pton(AF_INET6, text.c_str(), &a) != 1)
        return false;
    memcpy(out.data(), &a, out.size());
    return true;
}

bool isIPv6Text(const std::string& text)
{
    Ipv6Bytes ignored;
    return parseIPv6(text, ignored);
}

std::string ipv6Text(const Ipv6Bytes& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    in6_addr a;
    memcpy(&a, address.data(), address.size());
    return inet_ntop(AF_INET6, &a, text, sizeof(text)) != nullptr ? std::string(text) : std::string();
}

namespace {

uint64_t half(const Ipv6Bytes& address, size_t first)
{
    uint64_t v = 0;
    for (size_t i = first; i < first + 8; ++i)
        v = (v << 8) | address[i];
    return v;
}

} // namespace

uint64_t ipv6High(const Ipv6Bytes& address)
{
    return half(address, 0);
}

uint64_t ipv6Low(const Ipv6Bytes& address)
{
    return half(address, 8);
}

Ipv6Bytes ipv6Network(const Ipv6Bytes& address, int prefix)
{
    Ipv6Bytes out = address;
    for (size_t i = 0; i < out.size(); ++i) {
        const int bits = prefix - static_cast<int>(i) * 8;
        if (bits >= 8)
            continue;
        // With prefix 60, byte 7 has 4 bits left and keeps its upper half (mask 0xf0), and bytes 8
        // to 15 become zero.
        out[i] = bits <= 0 ? uint8_t{0} : static_cast<uint8_t>(out[i] & (0xff << (8 - bits)));
    }
    return out;
}

bool ipv6InPrefix(const Ipv6Bytes& address, const Ipv6Bytes& network, int prefix)
{
    return ipv6Network(address, prefix) == ipv6Network(network, prefix);
}

bool isGlobalIPv6(const Ipv6Bytes& a)
{
    static const Ipv6Bytes kZero{};
    Ipv6Bytes loopback{};
    loopback[15] = 1;
    // The range is fe80::/10: the top two bits of the second byte decide, so febf:: is still
    // link-local.
    const bool linkLocal = a[0] == 0xfe && (a[1] & 0xc0) == 0x80;
    const bool multicast = a[0] == 0xff;
    const bool mapped = ipv6High(a) == 0 && (ipv6Low(a) >> 32) == 0xffff;
    return a != kZero && a != loopback && !linkLocal && !multicast && !mapped;
}

} // namespace orva
