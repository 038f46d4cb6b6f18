// IPv4 addresses as host-order numbers, and the inclusive ranges and subnets
// that the checks over configured values compare.
#ifndef ORVA_CONF_IPV4_RANGE_H
#define ORVA_CONF_IPV4_RANGE_H

#include <cstdint>
#include <string>

namespace orva {

struct Ipv4Range {
    uint32_t first = 0;
    uint32_t last = 0;

    uint64_t size() const { return uint64_t(last) - first + 1; }
    bool contains(uint32_t address) const { return first <= address && address <= last; }
    bool overlaps(const Ipv4Range& other) const { return first <= other.last && other.first <= last; }
};

// The subnet of address under mask: from its network to its broadcast address.
inline Ipv4Range subnetOf(uint32_t address, uint32_t mask)
{
    return Ipv4Range{address & mask, (address & mask) | ~mask};
}

inline uint32_t maskOfPrefix(int prefix)
{
    return prefix <= 0 ? 0 : prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1);
}

inline int prefixOfMask(uint32_t mask)
{
    return __builtin_popcount(mask);
}

// Dotted-quad text of a host-order address.
std::string ipv4Text(uint32_t address);

} // namespace orva

#endif
