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
    std::string ifname; // as the platform knows it (after its VLAN name conversion)
    bool enable = false;
    bool enableGiven = false; // absent: each subnet follows its "activated"
    std::string pdns;
    std::string sdns;
    std::string domain;
    int leaseMinutes = 0; // checked to fit the stored seconds
    bool denyUnknown = false;
    std::vector<SubnetEntry> subnets;
    std::optional<std::string> revision; // refused unless it is the stored one
    // The version of the call that read it: the members added since version
    // 1 (conf/server_setting_table.cpp) are stored only by a call that
    // carries them, so that an older caller's set keeps them.
    int version = 1;
};

// The most entries "subnetData" may hold. With 32 interfaces at this many
// subnets each, the network script's dnsmasq command line stays far below
// what the kernel takes, and dnsmasq's check of it well within its time.
constexpr size_t kMaxSubnetsPerInterface = 64;

// The lease time stored for a request without one (or with 0): the 600
// minutes that the read shows for it.
constexpr int kDefaultLeaseSeconds = 36000;
// dnsmasq serves a lease of at least two minutes whatever its range says; a
// shorter one (1 minute) is stored as that, so that the read shows what is
// served.
constexpr int kMinServedLeaseSeconds = 120;

// "enable" false; a request without it leaves each subnet to its "activated".
bool switchesOff(const ServerSettings& settings);

// Stores the settings under the configuration lock. With "enable" false every
// stored subnet of the interface is first switched off and the service
// restarted, as a step of its own. Then the new files are planned (ordinary
// subnets as index 0, 1, ... in request order, the PXE entry rewriting the PXE
// pair, every other ordinary pair of the interface deleted, the DNS
// placeholder decided once) and put in place together before the restart.
// Any failure before that leaves every file as it was, with no restart; a
// restart that fails puts the previous files back (see commitAndRestart).
Outcome storeServerSettings(const ServerSettings& settings);

// The settings as a set stores them: "enable" true after a switch-off turns
// on again the subnets (and the PXE entry) that served before it, as
// storeServerSettings does. The dry run judges these.
ServerSettings settingsToServe(const ServerSettings& settings);

} // namespace orva

#endif
