// The server-settings write request, read and checked as a whole before
// anything is written.
//
// Example request:
//   {"ifname": "eth0", "enable": true, "leasetime": 1440, "pdns": "192.168.1.1",
//    "sdns": "", "domain": "lan",
//    "subnetData": [{"activated": true, "pxe": false, "startip": "192.168.1.100",
//                    "endip": "192.168.1.200", "netmask": "255.255.255.0",
//                    "gateway": "192.168.1.1"}]}
#ifndef ORVA_API_DHCP_SET_REQUEST_H
#define ORVA_API_DHCP_SET_REQUEST_H

#include "conf/dry_run.h"
#include "conf/server_settings.h"
#include "util/error_reply.h"

#include <json/json.h>

#include <vector>

namespace orva {

// Reads "ifname", the interface-wide members of the setting table's rows of
// that version of the call (conf/server_setting_table.cpp) and "subnetData"
// into out. Refuses, with 4302 and a logged message, a missing or
// ill-typed member, an interface that the platform does not know, more
// entries than kMaxSubnetsPerInterface, an entry in the access-point subnet,
// a value holding a line break, an ordinary subnet with an empty member, and
// any value that would make dnsmasq refuse the fragment it ends up in.
// Reads files but writes nothing: with "enable" false too, every refusal
// comes before the switch-off pass. sharedChecked: the caller has reported
// the interface-wide members' problems itself (the dry run); they are taken
// as they come and refuse nothing. A refusal's path is the member its text
// names ("subnetData[1].gateway"), "" when the text names none (an empty
// member of an entry, the access-point clash).
Outcome readSetRequest(const Json::Value& params, ServerSettings& out, int version = 1, bool sharedChecked = false);

// The problems of the interface-wide members, each with its member, step by
// step as readSetRequest reports them: their types (out takes the values,
// a number outside its bounds too), line breaks in their texts, then their
// bounds and their rows' own checks.
std::vector<Problem> sharedTypeProblems(const Json::Value& params, ServerSettings& out, int version);
std::vector<Problem> sharedLineProblems(const ServerSettings& settings);
std::vector<Problem> sharedValueProblems(const ServerSettings& settings);

} // namespace orva

#endif
