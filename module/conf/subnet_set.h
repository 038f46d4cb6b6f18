// One interface's subnet set, the one model through which every call that
// changes subnets works: the ordinary subnets 0, 1, ... up to the first index
// whose .conf cannot be read, and the PXE pair. Its steps read and write the
// pairs in the formats of subnet_files.h and pxe_files.h and log under the
// handlers' unit, since what they log is what the calls log.
#ifndef ORVA_CONF_SUBNET_SET_H
#define ORVA_CONF_SUBNET_SET_H

#include "dhcp_server_conf.h"
#include "util/error_reply.h"

#include <functional>
#include <string>

namespace orva {

// True when the pair's .conf can be read: the subnet is there.
bool hasSubnetConf(const std::string& ifname, const std::string& tag);

// Calls visit with each ordinary subnet of ifname, read from its pair, and
// its tag, in index order; the walk ends at the first index without a readable .conf or
// at visit's error. A subnet that cannot be read ends it with 4300 readDesc.
Outcome forEachOrdinarySubnet(const std::string& ifname, const char* readDesc,
                              const std::function<Outcome(DHCP_SERVER_CONF&, const std::string& tag)>& visit);

// Writes the pair of the record's interface and tag (enable false rewrites
// only the .info). A stored range without a lease time is written back with
// the lease time dnsmasq gave it: "-1" would make dnsmasq refuse the line.
bool storeSubnet(DHCP_SERVER_CONF& conf, bool enable);

// An ordinary subnet with new settings: a subnet that is off is written
// enabled first, since only that stores its .conf, then switched off.
// Failures are logged; the call goes on.
void storeOrdinarySubnet(DHCP_SERVER_CONF& conf, bool activated);

// Every ordinary subnet of ifname written back switched off (.info "no",
// .conf kept).
Outcome switchOffOrdinarySubnets(const std::string& ifname);

// Reads the PXE pair of ifname; false when it is missing or cannot be parsed
// (nothing is logged here).
bool loadPxe(const std::string& ifname, DHCP_PXE_SERVER_CONF& pxe);

// Writes the PXE pair from the record with the switch given, the record's own
// flag set to match. The lease time is kept valid for dnsmasq as storeSubnet
// keeps it. A PXE pair that is off keeps its whole fragment.
bool storePxe(DHCP_PXE_SERVER_CONF& pxe, bool on);

// Deletes the ordinary pairs of ifname from index first up to the first
// index that is not there.
void pruneOrdinarySubnets(const std::string& ifname, int first);

// Whether dnsmasq's DNS side is off follows the state of "named" now.
void decideDnsServing();

} // namespace orva

#endif
