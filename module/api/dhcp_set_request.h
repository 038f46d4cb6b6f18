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

#include <string>
#include <variant>

namespace orva {

// A request for an interface that the platform does not know, or with an
// entry in the access-point subnet, asking for "enable" false: it is refused
// (with this text, logged) only after the switch-off pass has run.
struct RefusedAfterSwitchOff {
    std::string ifname;
    const char* refusal;
};

// The request read whole, or its refusal.
using SetRequestRead = std::variant<ServerSettings, ErrorReply, RefusedAfterSwitchOff>;

// Reads "ifname", "enable", "pdns", "sdns", "leasetime", "domain" and
// "subnetData". Refuses, with 4302 and a logged message, a missing or
// ill-typed member, a value holding a line break, an ordinary subnet with an
// empty member, an interface that the platform does not know, an entry in the
// access-point subnet, and any value that would make dnsmasq refuse the
// fragment it ends up in. Writes nothing.
SetRequestRead readSetRequest(const Json::Value& params);

} // namespace orva

#endif
