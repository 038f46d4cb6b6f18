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

#include "conf/server_settings.h"
#include "util/error_reply.h"

#include <json/json.h>

namespace orva {

// Reads "ifname", "enable", "pdns", "sdns", "leasetime", "domain" and
// "subnetData" into out. Refuses, with 4302 and a logged message, a missing
// or ill-typed member, an interface that the platform does not know, more
// entries than kMaxSubnetsPerInterface, an entry in the access-point subnet,
// a value holding a line break, an ordinary subnet with an empty member, and
// any value that would make dnsmasq refuse the fragment it ends up in.
// Reads files but writes nothing: with "enable" false too, every refusal
// comes before the switch-off pass.
Outcome readSetRequest(const Json::Value& params, ServerSettings& out);

// The interface-wide members alone ("enable", "pdns", "sdns", "leasetime",
// "domain"), by the same rules: their first refusal, whatever the entries
// hold. For the dry run, which reports every problem.
Outcome readSharedMembers(const Json::Value& params, ServerSettings& out);

} // namespace orva

#endif
