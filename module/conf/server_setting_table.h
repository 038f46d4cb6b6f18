// The one declaration of every interface-wide server setting. The members
// of version 1 of the server-settings calls live in each subnet's record
// (every subnet of the interface holds the same); the members added since
// live in the interface's own pair /etc/dhcpd/server-<if>.conf (a dnsmasq
// fragment, which is also their store) and server-<if>.info (enable="yes";
// the network script serves the .conf of such a pair). No member away from
// its default: no pair.
#ifndef ORVA_CONF_SERVER_SETTING_TABLE_H
#define ORVA_CONF_SERVER_SETTING_TABLE_H

#include "conf_change.h"
#include "dhcp_server_conf.h"
#include "server_settings.h"
#include "setting_table.h"

#include <string>
#include <vector>

namespace orva {

// Where the settings are stored, parsed once.
struct ServerFragment {
    std::string ifname;
    DHCP_SERVER_CONF conf{};        // a subnet's record: the shared members
    bool served = false;            // a subnet of the interface is on
    std::vector<std::string> lines; // of server-<if>.conf, one dnsmasq line each
};

// Every row; a row's "since" is the first version of the calls that carry it.
const SettingTable<ServerSettings, ServerFragment>& serverSettingTable();

// The rows of one version of the calls (1 or 2).
const SettingTable<ServerSettings, ServerFragment>& serverSettingRows(int version);

// The members that a row shares (its "share"), as stored, from one subnet's
// record into another's (the PXE subnet's, so that boot clients get what
// the others get); from null: their defaults, as a set would store them.
void copySharedMembers(const DHCP_SERVER_CONF* from, DHCP_SERVER_CONF& to);

std::string serverConfPath(const std::string& ifname);
std::string serverInfoPath(const std::string& ifname);

// The lines of the interface's stored server-<if>.conf (none without one).
std::vector<std::string> storedServerLines(const std::string& ifname);

// Plans the interface's pair from the members since version 2: written when
// they make a line, removed when none does.
void planServerFragment(ConfChange& change, const ServerSettings& settings);

} // namespace orva

#endif
