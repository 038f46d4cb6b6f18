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

#include <json/json.h>

#include <optional>
#include <string>
#include <vector>

namespace orva {

// An error reply: its code and body.
struct ErrorReply {
    int code;
    Json::Value body;
};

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

struct SetRequest {
    std::string ifname;          // as the platform knows it (after ConvertVlanIfname)
    std::optional<bool> enable;  // absent: each subnet follows its "activated"
    std::string pdns;
    std::string sdns;
    std::string domain;
    int leaseMinutes = 0;        // checked to fit the stored seconds
    std::vector<SubnetEntry> subnets;
    bool apSubnetClash = false;  // an entry lies in the access-point subnet, or its files cannot be read
};

// Reads "ifname", "enable", "pdns", "sdns", "leasetime", "domain" and
// "subnetData" into out. Refuses, with 4302 and a logged message, a missing or
// ill-typed member, a value holding a line break, an ordinary subnet with an
// empty member, and any value that would make dnsmasq refuse the fragment it
// ends up in. Writes nothing. A request for an interface that the platform
// does not know, or with an entry in the access-point subnet (apSubnetClash),
// is not refused here (the handler refuses it after the switch-off pass), and
// is left unchecked past that point: out then holds no subnets or not all
// checked.
std::optional<ErrorReply> readSetRequest(const Json::Value& params, SetRequest& out);

} // namespace orva

#endif
