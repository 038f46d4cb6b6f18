// The address ranges that the stored subnet pairs hand out: the ordinary
// subnets of an interface and its PXE subnet, as the subnet set reads them.
#ifndef ORVA_CONF_CONFIGURED_RANGES_H
#define ORVA_CONF_CONFIGURED_RANGES_H

#include "ipv4_range.h"

#include <string>
#include <vector>

namespace orva {

struct ConfiguredRange {
    std::string ifname;
    bool pxe = false;
    int index = 0; // of the ordinary subnet; 0 for the PXE subnet
    bool enabled = false;
    std::string startip;
    std::string endip;
    std::string netmask;
    std::string gateway;
    std::string pdns; // the DNS servers its clients are given
    std::string sdns;
    Ipv4Range range;
    uint32_t mask = 0;
    int leaseSeconds = -1; // -1: the range line names none

    // "10.213.0.0/24"
    std::string subnetText() const;
};

// The stored subnets of ifname (the subnet set's, those behind a gap
// included) whose range and netmask read as valid values; a pair that does
// not is passed over.
std::vector<ConfiguredRange> configuredRanges(const std::string& ifname);
// The same for each interface in turn.
std::vector<ConfiguredRange> configuredRanges(const std::vector<std::string>& interfaces);

} // namespace orva

#endif
