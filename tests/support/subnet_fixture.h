// Subnet pairs under /etc/dhcpd as the module stores them: their file names,
// .conf and .info texts, the worked example, and the static-host placeholder.
// Shared by the tests of the pair writers and readers and of the handlers.
#ifndef ORVA_TESTS_SUBNET_FIXTURE_H
#define ORVA_TESTS_SUBNET_FIXTURE_H

#include "conf/dhcp_server_conf.h"

#include <cstring>
#include <string>

namespace orva_test {

// A .info that switches its subnet on, and one that switches it off.
constexpr const char* kEnabledInfo = "enable=\"yes\"\n";
constexpr const char* kDisabledInfo = "enable=\"no\"\n";

// The worked example: the first subnet of eth0, as its .conf and as the record.
constexpr const char* kExampleSubnetConf = "interface=eth0\n"
                                           "dhcp-range=set:eth00,192.168.1.100,192.168.1.200,255.255.255.0,86400\n"
                                           "dhcp-option=tag:eth00,option:router,192.168.1.1\n"
                                           "dhcp-option=tag:eth00,option:domain-search,lan\n"
                                           "dhcp-option=tag:eth00,option:domain-name,lan\n"
                                           "dhcp-option=tag:eth00,option:dns-server,192.168.1.1\n";

inline DHCP_SERVER_CONF exampleSubnetRecord()
{
    DHCP_SERVER_CONF c = {};
    c.iLeaseTime = 86400;
    strcpy(c.szStartIP, "192.168.1.100");
    strcpy(c.szEndIP, "192.168.1.200");
    strcpy(c.szIfName, "eth0");
    strcpy(c.szDomain, "lan");
    strcpy(c.szPDNS, "192.168.1.1");
    strcpy(c.szNetmask, "255.255.255.0");
    strcpy(c.szGateway, "192.168.1.1");
    strcpy(c.szTag, "eth00");
    return c;
}

// The appliance paths of the pair of subnet tag on ifname.
inline std::string subnetConfFile(const std::string& ifname, const std::string& tag)
{
    return "/etc/dhcpd/dhcpd-" + ifname + "-" + tag + ".conf";
}

inline std::string subnetInfoFile(const std::string& ifname, const std::string& tag)
{
    return "/etc/dhcpd/dhcpd-" + ifname + "-" + tag + ".info";
}

// A subnet .conf as the module writes it; range is "START,END,NETMASK[,SECONDS]".
// An empty gateway leaves the router line out (which no reader takes), an
// empty domain the two domain lines.
inline std::string subnetConfText(const std::string& ifname, const std::string& tag, const std::string& range,
                                  const std::string& gateway, const std::string& dns, const std::string& domain = "")
{
    std::string text = "interface=" + ifname + "\ndhcp-range=set:" + tag + "," + range + "\n";
    if (!gateway.empty())
        text += "dhcp-option=tag:" + tag + ",option:router," + gateway + "\n";
    if (!domain.empty()) {
        text += "dhcp-option=tag:" + tag + ",option:domain-search," + domain + "\n";
        text += "dhcp-option=tag:" + tag + ",option:domain-name," + domain + "\n";
    }
    return text + "dhcp-option=tag:" + tag + ",option:dns-server," + dns + "\n";
}

// The static-host placeholder pair, the four lines that start its .conf, and
// the file of host lines that follow them.
constexpr const char* kStaticPlaceholderConf = "/etc/dhcpd/dhcpd-static-static.conf";
constexpr const char* kStaticPlaceholderInfo = "/etc/dhcpd/dhcpd-static-static.info";
inline const std::string kStaticPlaceholderHead = "interface=static\n"
                                                  "dhcp-range=set:static,127.0.0.1,127.0.0.1,255.255.255.0,86400\n"
                                                  "dhcp-option=tag:static,option:router,127.0.0.1\n"
                                                  "dhcp-option=tag:static,option:dns-server,127.0.0.1\n";
constexpr const char* kStaticHostsFile = "/etc/dhcpd/dhcpdStatic.ori";

} // namespace orva_test

#endif
