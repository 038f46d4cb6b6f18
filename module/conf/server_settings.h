// The server settings of one interface written as a whole: the record that a
// "set" request is read into, and the call's steps over the subnet set.
#ifndef ORVA_CONF_SERVER_SETTINGS_H
#define ORVA_CONF_SERVER_SETTINGS_H

#include "util/error_reply.h"

#include <optional>
#include <string>
#include <vector>

namespace orva {

// One entry of "subnetData". The PXE entry's addresses are only tested
// against the access-point subnet; the PXE subnet keeps its own range.
struct SubnetEntry {
    bool activated = false;
    bool pxe = false;
    std::string startip;
    std::string endip;
    std::string netmask;
    std::string gateway;
};

struct ServerSettings {
    std::string ifname;          // as the platform knows it (after its VLAN name conversion)
    std::optional<bool> enable;  // absent: each subnet follows its "activated"
    std::string pdns;
    std::string sdns;
    std::string domain;
    int leaseMinutes = 0;        // checked to fit the stored seconds
    std::vector<SubnetEntry> subnets;
};

// "enable" false; a request without it leaves each subnet to its "activated".
bool switchesOff(const ServerSettings& settings);

// Stores the settings: with "enable" false every stored subnet of the
// interface is first switched off and the service restarted; then the
// subnets are written in request order (ordinary ones as index 0, 1, ...,
// the PXE entry rewriting the PXE pair), the higher indexes deleted, and the
// service restarted. An error of the switch-off pass is the one reported,
// though the new settings are still written.
Outcome storeServerSettings(const ServerSettings& settings);

// A request that is refused only after the switch-off pass that its "enable"
// false asks for: the pass runs and restarts the service, then the refusal
// (logged as it says) is the reply, unless the pass itself failed.
Outcome switchOffThenRefuse(const std::string& ifname, const char* refusal);

} // namespace orva

#endif
