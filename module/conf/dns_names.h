// Client host names in dnsmasq's DNS. dnsmasq puts the name of every DHCP
// client (and of every reservation that carries one) into its DNS; it
// answers NAME.DOMAIN too once it knows the subnet's domain, which the
// subnet fragments only hand to the clients as option 15. The pair
// /etc/dhcpd/dns-names-<if>.conf / .info (enable="yes") tells it, one line
// per subnet of the interface that serves:
//
//   domain=sim.lan,10.213.0.0/24
//
// The pair is derived, never set: every restart plans it from the subnet
// pairs as that restart's change leaves them, so a root written before the
// pair existed gets it at its next restart. No pair while "named" runs (the
// DNS placeholder has switched dnsmasq's DNS side off), for an interface
// whose serving subnets have no domain, or a domain that dnsmasq would
// refuse (a refused line would stop the whole restart).
#ifndef ORVA_CONF_DNS_NAMES_H
#define ORVA_CONF_DNS_NAMES_H

#include <map>
#include <string>
#include <vector>

namespace orva {

class ConfChange;

// A name dnsmasq takes as a domain: dot-separated labels of letters, digits
// and inner hyphens, each 1 to 63 characters, 253 in all.
bool isServableDomain(const std::string& domain);

std::string dnsNamesConfPath(const std::string& ifname);
std::string dnsNamesInfoPath(const std::string& ifname);

// The names pair of every interface planned into the change, from the
// subnet pairs as they are once the change is in place; the pairs of
// interfaces that publish no name (and all of them while "named" runs) are
// planned to go.
void planDnsNames(ConfChange& change);

// One subnet whose clients' names dnsmasq answers under a domain.
struct PublishedDomain {
    std::string subnet; // "10.213.0.0/24"
    std::string domain;
};

// The pairs on disk as the last restart left them, by interface.
std::map<std::string, std::vector<PublishedDomain>> publishedDomains();

} // namespace orva

#endif
