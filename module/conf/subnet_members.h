// The address members of a subnet entry, declared once: the request's key,
// the entry's field, the subnet record's field that stores it, the test
// that dnsmasq's line needs, and the refusal texts (after the entry's name).
// The set's reader, the writer of the subnet records and the get reply walk
// these rows; "activated" and "pxe" live elsewhere (the .info, the tag).
#ifndef ORVA_CONF_SUBNET_MEMBERS_H
#define ORVA_CONF_SUBNET_MEMBERS_H

#include "dhcp_server_conf.h"
#include "dnsmasq_values.h"
#include "server_settings.h"

#include <string>

namespace orva {

struct SubnetAddressMember {
    const char* key;
    std::string SubnetEntry::*field;
    char (DHCP_SERVER_CONF::*stored)[DHCP_ADDR_LEN];
    bool (*accepts)(const std::string&); // what dnsmasq takes on the range and option lines
    const char* wrongType;
    const char* lineBreak;
    const char* invalid;
};

// In the order in which the set reports their faults.
inline constexpr SubnetAddressMember kSubnetAddressMembers[] = {
    {"startip", &SubnetEntry::startip, &DHCP_SERVER_CONF::szStartIP, isIPv4Text, ".startip is not a string",
     ".startip holds a line break or NUL", ".startip is not an IPv4 address"},
    {"endip", &SubnetEntry::endip, &DHCP_SERVER_CONF::szEndIP, isIPv4Text, ".endip is not a string",
     ".endip holds a line break or NUL", ".endip is not an IPv4 address"},
    {"netmask", &SubnetEntry::netmask, &DHCP_SERVER_CONF::szNetmask, isNetmaskText, ".netmask is not a string",
     ".netmask holds a line break or NUL", ".netmask is not a netmask"},
    {"gateway", &SubnetEntry::gateway, &DHCP_SERVER_CONF::szGateway, isIPv4Text, ".gateway is not a string",
     ".gateway holds a line break or NUL", ".gateway is not an IPv4 address"},
};

} // namespace orva

#endif
