// The proxy auto-discovery option (DHCP option 252) of one interface: its
// settings file /etc/dhcpd/wpad-<if>.info and its fragment wpad-<if>.conf.
#ifndef ORVA_CONF_WPAD_H
#define ORVA_CONF_WPAD_H

#include "util/error_reply.h"

#include <json/json.h>

#include <optional>
#include <string>

namespace orva {

// A "set": an absent switch or address is not stored.
struct WpadSettings {
    std::string ifname;
    std::optional<bool> enable;
    std::optional<std::string> url;
    std::optional<std::string> revision; // refused unless it is the stored one
};

// The system-wide proxy options, which the read falls back to.
constexpr const char* kProxyOptionsInfo = "/etc/dhcpd/dhcpd-proxyserver-options.info";

// The interface's settings file and fragment.
std::string wpadInfoPath(const std::string& ifname);
std::string wpadConfPath(const std::string& ifname);

// "enable" and "url" of ifname into reply: the interface's own settings, or
// else the system-wide proxy options, or else off and empty.
Outcome readWpadSettings(const std::string& ifname, Json::Value& reply);

// Stores the settings (the file holds exactly the keys given) and the
// fragment together under the configuration lock, and restarts the service
// (a failed restart puts both back).
Outcome storeWpadSettings(const WpadSettings& settings);

} // namespace orva

#endif
