// The IPv6 fragment of one interface, /etc/dhcpd/ipv6-<if>.conf, as fields:
// the one form its writer gives it and its reader takes back.
//
//   interface=eth0
//   enable-ra
//   dhcp-range=::100,::1ff,constructor:eth0,slaac,ra-names,64,86400
//   dhcp-option=tag:eth0,option6:dns-server,[::]
//   dhcp-option=tag:eth0,option6:domain-search,lan
//   ra-param=eth0,mtu:1400,high,60,1800
//
// The range is a template over the interface's own global addresses
// (constructor:): dnsmasq puts its last 64 bits on each /64 prefix the
// interface holds, so a prefix the provider changes needs no edit. A range
// of whole addresses (dhcp-range=2001:db8::100,2001:db8::1ff,64,86400) is
// written as it is; dnsmasq serves it where an interface holds its /64. The
// options are tagged with the interface's name, which dnsmasq sets as a tag
// for every DHCPv6 request and router advertisement on that interface.
#ifndef ORVA_CONF_IPV6_FRAGMENT_H
#define ORVA_CONF_IPV6_FRAGMENT_H

#include <set>
#include <string>
#include <vector>

namespace orva {

struct Ipv6Fragment {
    std::string ifname;
    bool enabled = false; // the pair's .info: served

    std::string start = "::";     // the range's first address (template)
    std::string end;              // its last; "" for a range without addresses
    bool constructed = true;      // a template over the interface's prefixes, else whole addresses
    std::set<std::string> modes;  // dnsmasq's mode words: ra-only, ra-stateless, slaac, ra-names, ra-advrouter
    int leaseSeconds = 86400;     // lease time, and the advertised prefix's valid lifetime
    std::vector<std::string> dns; // without brackets; "::" is dnsmasq's own global address
    std::string domain;           // "" for none
    std::string priority;         // "", "high" or "low" ("" is dnsmasq's medium)
    int interval = 0;             // seconds between advertisements; 0 dnsmasq's 600
    int lifetime = -1;            // router lifetime in seconds; -1 dnsmasq's three intervals
    int mtu = 0;                  // advertised MTU; 0 the interface's own
};

// The mode words that this module writes, in the order it writes them.
extern const char* const kIpv6ModeWords[5];

std::string formatIpv6Fragment(const Ipv6Fragment& fragment);

// Reads text as formatIpv6Fragment writes it; a line it does not know is
// passed over, and a field it lacks keeps its default. False when the text
// holds no range line for ifname.
bool parseIpv6Fragment(const std::string& text, const std::string& ifname, Ipv6Fragment& out);

} // namespace orva

#endif
