// An interface's own pair of files beside the subnet pairs (its IPv6
// settings, its DHCP options, its boot files): a dnsmasq fragment and the
// .info that says whether the network script serves it. Each is written
// whole, under the configuration lock and against the revision the caller
// loaded, in one change with the restart.
#ifndef ORVA_CONF_INTERFACE_PAIR_H
#define ORVA_CONF_INTERFACE_PAIR_H

#include "network_restart.h"
#include "revision.h"

#include <functional>
#include <optional>
#include <string>

namespace orva {

struct InterfacePair {
    std::string confPath;
    std::string infoPath;
};

// What the pair is to hold; nullopt removes both files.
struct PairContent {
    std::string fragment;
    bool served = true;
};

// Takes the lock, refuses a stale revision of `part`, then puts the pair
// as `content` (made under the lock) says and restarts. A file that cannot
// be written is answered by writeFailure, as commitAndRestart does.
Outcome storeInterfacePair(Revised part, const std::string& ifname, const std::optional<std::string>& revision,
                           const InterfacePair& pair, const std::function<std::optional<PairContent>()>& content,
                           const WriteFailure& writeFailure);

} // namespace orva

#endif
