// Network boot (the PXE subnet) switched on for one interface at a time: the
// record that a PXE "set" is read into, and the call's steps.
#ifndef ORVA_CONF_NETWORK_BOOT_H
#define ORVA_CONF_NETWORK_BOOT_H

#include "util/error_reply.h"

#include <optional>
#include <string>
#include <vector>

namespace orva {

struct NetworkBootRequest {
    std::string ifname; // after the platform's VLAN name conversion
    bool enable = false;
    // Only read when enable is true.
    std::string startip;
    std::string endip;
    std::string netmask;
    std::string gateway;
    std::string dns;
    std::string bootloader;
    std::optional<std::string> revision; // of ifname's network boot; refused unless it is the stored one
};

// "enable" true: the named interface's PXE subnet is written switched on,
// with the lease time, domain and secondary DNS server of its first ordinary
// subnet, and the request's DNS server goes into every ordinary subnet.
// "enable" false: the named interface's PXE subnet, when it has one, is
// switched off. Either way every other interface of the list that may serve
// network boot is switched off, and the service restarts. All of it under the
// configuration lock and put in place as a whole: a failure before the
// restart leaves every file as it was, a failed restart puts them back.
Outcome setNetworkBoot(const NetworkBootRequest& request, const std::vector<std::string>& interfaces);

} // namespace orva

#endif
