// The extra DHCP options of one interface, stored as the pair
// /etc/dhcpd/options-<if>.conf (the dnsmasq fragment, which is also the
// store: its reader gives the entries back) and options-<if>.info
// (enable="yes"; the network script serves the .conf of such a pair). No
// entries: no pair. One line per entry, the option by number, the value as
// the kind's type writes it:
//
//   dhcp-option=tag:eth0,42,10.213.0.1,10.213.0.2        the whole interface
//   dhcp-option=tag:eth0,tag:eth01,26,1400                subnet 1 of eth0 only
//
// dnsmasq sets the name of the interface a request came in on as a tag, and
// each ordinary subnet's range sets its own tag (<if><index>).
#ifndef ORVA_CONF_OPTION_ENTRIES_H
#define ORVA_CONF_OPTION_ENTRIES_H

#include "dry_run.h"
#include "option_kinds.h"
#include "util/error_reply.h"

#include <json/json.h>

#include <optional>
#include <string>
#include <vector>

namespace orva {

struct OptionEntry {
    int number = 0;
    Json::Value value;
    int subnet = -1; // an ordinary subnet's index; -1 for the whole interface

    bool operator==(const OptionEntry& o) const
    {
        return number == o.number && value == o.value && subnet == o.subnet;
    }
};

std::string optionsConfPath(const std::string& ifname);
std::string optionsInfoPath(const std::string& ifname);

// Reads params["options"] (absent: none) into out and returns every
// problem, each with its member path ("options[2].value"): the option by
// name or number, one owned by another setting (the words name it), the
// value by the kind's type, a subnet that ifname does not have, an option
// given twice for one place or both for the interface and for a subnet.
std::vector<Problem> readOptionEntries(const Json::Value& params, const std::string& ifname,
                                       std::vector<OptionEntry>& out);

// {"option": name (or the number when the table has no name), "number",
//  "value", ("subnet")}
Json::Value optionEntryJson(const OptionEntry& entry);

std::string formatOptionFragment(const std::string& ifname, const std::vector<OptionEntry>& entries);
// The entries of text as formatOptionFragment writes it; a line it does
// not take (another interface's, a value not of its type) is passed over.
std::vector<OptionEntry> parseOptionFragment(const std::string& text, const std::string& ifname);

// The stored entries of ifname (none when no pair is stored).
std::vector<OptionEntry> readStoredOptions(const std::string& ifname);

// Replaces the interface's entries under the configuration lock, all or
// nothing, and restarts the service; a restart that dnsmasq refuses puts
// the previous pair back. A revision given and no longer the stored one is
// refused (4300), nothing written.
Outcome storeOptions(const std::string& ifname, const std::vector<OptionEntry>& entries,
                     const std::optional<std::string>& revision = std::nullopt);

} // namespace orva

#endif
