// IPv6 addresses as values, for the checks that put a range template or a
// reservation against the prefixes of an interface.
#ifndef ORVA_CONF_IPV6_ADDRESS_H
#define ORVA_CONF_IPV6_ADDRESS_H

#include <array>
#include <cstdint>
#include <string>

namespace orva {

using Ipv6Bytes = std::array<uint8_t, 16>;

// IPv6 text as dnsmasq reads it in a range or option (no brackets, no zone).
bool parseIPv6(const std::string& text, Ipv6Bytes& out);
bool isIPv6Text(const std::string& text);
std::string ipv6Text(const Ipv6Bytes& address);

// The first and the last 64 bits.
uint64_t ipv6High(const Ipv6Bytes& address);
uint64_t ipv6Low(const Ipv6Bytes& address);

// The address with its bits after the first prefix set to zero.
Ipv6Bytes ipv6Network(const Ipv6Bytes& address, int prefix);
bool ipv6InPrefix(const Ipv6Bytes& address, const Ipv6Bytes& network, int prefix);

// An address that may be handed out on a link: not unspecified, loopback,
// link-local, multicast or an IPv4-mapped one.
bool isGlobalIPv6(const Ipv6Bytes& address);

} // namespace orva

#endif
