// The addresses that the platform reports for an interface: what dnsmasq
// needs on an interface to serve a range there, and the appliance's own
// addresses that no client may be given.
#ifndef ORVA_CONF_INTERFACE_ADDRESSES_H
#define ORVA_CONF_INTERFACE_ADDRESSES_H

#include <cstdint>
#include <string>
#include <vector>

namespace orva {

struct InterfaceAddress {
    std::string text; // "10.213.0.1/24", "fd00::1/64"
    bool ipv4 = false;
    uint32_t address = 0; // IPv4 only, host order
    int prefix = 0;
};

// Empty when the interface has none or is not in the platform's list.
std::vector<InterfaceAddress> interfaceAddresses(const std::string& ifname);

} // namespace orva

#endif
