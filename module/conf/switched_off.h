// The record that a switch-off leaves: what an interface served before its
// server settings were set with "enable" false, so that switching it on again
// brings that back. /etc/dhcpd/dhcpd-<if>.switched-off, key="value" lines:
//
//   subnet="10.213.0.100,10.213.0.150,255.255.255.0"   (one per subnet that was to serve)
//   pxe="yes"                                            (the PXE subnet served)
#ifndef ORVA_CONF_SWITCHED_OFF_H
#define ORVA_CONF_SWITCHED_OFF_H

#include <optional>
#include <string>
#include <vector>

namespace orva {

struct SwitchedOffRange {
    std::string startip;
    std::string endip;
    std::string netmask;

    bool operator==(const SwitchedOffRange& o) const
    {
        return startip == o.startip && endip == o.endip && netmask == o.netmask;
    }
};

struct SwitchedOffRecord {
    std::vector<SwitchedOffRange> subnets;
    bool pxe = false;
};

std::string switchedOffPath(const std::string& ifname);

std::string formatSwitchedOff(const SwitchedOffRecord& record);

// The stored record; nullopt when there is none (or it cannot be read:
// then nothing is brought back, as before the record existed).
std::optional<SwitchedOffRecord> loadSwitchedOff(const std::string& ifname);

} // namespace orva

#endif
