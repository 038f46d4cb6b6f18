// The IPv6 service of one interface: router advertisements and DHCPv6,
// stored as the pair /etc/dhcpd/ipv6-<if>.conf (the dnsmasq fragment, which
// is also the store: its reader gives the settings back) and
// /etc/dhcpd/ipv6-<if>.info (enable="yes" unless the mode is off). The
// network script serves the .conf of every pair whose .info says yes, so
// the pair needs nothing of its own there.
#ifndef ORVA_CONF_IPV6_SETTINGS_H
#define ORVA_CONF_IPV6_SETTINGS_H

#include "ipv6_fragment.h"
#include "setting_table.h"
#include "util/error_reply.h"

#include <optional>
#include <string>
#include <vector>

namespace orva {

struct Ipv6Settings {
    std::string mode; // off, ra-only, ra-stateless, stateful
    std::string startip;
    std::string endip;
    int leasetime = 0; // minutes
    std::vector<std::string> dns;
    std::string domain;
    bool slaac = false;
    bool raNames = false;
    bool raAdvRouter = false;
    std::string raPriority; // medium, high, low
    int raInterval = 0;
    int raLifetime = 0;
    int raMtu = 0;
};

// The one declaration of every IPv6 setting.
const SettingTable<Ipv6Settings, Ipv6Fragment>& ipv6SettingTable();

std::string ipv6ConfPath(const std::string& ifname);
std::string ipv6InfoPath(const std::string& ifname);

// The stored settings of ifname; the defaults (mode off) where no pair is
// stored. False when a stored fragment cannot be read.
bool readIpv6Settings(const std::string& ifname, Ipv6Settings& out);

// The pair's planned content (the .conf text, the .info line).
std::string ipv6FragmentText(const std::string& ifname, const Ipv6Settings& settings);

// Writes the pair under the configuration lock, all or nothing, and
// restarts the service; a failed restart puts the previous pair back. A
// revision that is given and no longer the stored one is refused (4300),
// nothing written.
Outcome storeIpv6Settings(const std::string& ifname, const Ipv6Settings& settings,
                          const std::optional<std::string>& revision = std::nullopt);

// What the interface can serve with: its global IPv6 addresses whose prefix
// is /64 or shorter ("2001:db8::1/64"), the only ones dnsmasq builds a range
// on. prefixes receives them as networks ("2001:db8::/64").
std::vector<std::string> ipv6ServingAddresses(const std::string& ifname,
                                              std::vector<std::string>* prefixes = nullptr);

} // namespace orva

#endif
