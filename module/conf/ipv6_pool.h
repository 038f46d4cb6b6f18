// How full each stateful IPv6 range is: one range per prefix that dnsmasq
// builds it on (the template's last 64 bits on each /64 of the interface).
#ifndef ORVA_CONF_IPV6_POOL_H
#define ORVA_CONF_IPV6_POOL_H

#include "lease/lease_records.h"
#include "reservation_rules.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orva {

struct Ipv6Pool {
    std::string ifname;
    std::string prefix; // the /64 the range is built on: "2001:db8::/64"
    int index = 0;      // of the prefix on the interface
    std::string startip;
    std::string endip;
    bool served = false; // the DHCP service is on
    uint64_t size = 0;   // at most 2^64 - 1
    uint64_t leased = 0; // active leases on the interface inside the range, not reserved
    uint64_t reserved = 0;
    uint64_t free = 0;
    double percentUsed = 0;
};

// The stateful ranges of the interfaces, against the leases and the IPv6
// reservations as they are.
std::vector<Ipv6Pool> ipv6Pools(const std::vector<std::string>& interfaces, const std::vector<LeaseRecord>& leases,
                                const std::vector<Reservation>& reservations, int64_t now);

} // namespace orva

#endif
