// One interface's subnet set, the one model through which every call that
// changes subnets works: its ordinary subnets (every index with a pair, a
// pair behind a gap included) and its PXE pair. Reading goes to the files;
// every change is planned into a ConfChange, which the call then puts in
// place as a whole. The steps log under the handlers' unit, since what they
// log is what the calls log.
#ifndef ORVA_CONF_SUBNET_SET_H
#define ORVA_CONF_SUBNET_SET_H

#include "conf_change.h"
#include "dhcp_server_conf.h"
#include "util/error_reply.h"

#include <functional>
#include <string>
#include <vector>

namespace orva {

// True when the pair's .conf can be read: the subnet is there.
bool hasSubnetConf(const std::string& ifname, const std::string& tag);

// The indexes of ifname's ordinary pairs on disk (a .conf or a .info), in
// order, those behind a gap included.
std::vector<int> storedOrdinaryIndexes(const std::string& ifname);

// The tag of ifname's first ordinary subnet: the lowest index whose .conf
// is there, behind a gap too; index 0's tag when there is none. The
// interface-wide values are read from it.
std::string firstOrdinaryTag(const std::string& ifname);

// True when a subnet of ifname, its PXE subnet or one behind a gap included,
// has its .conf and a .info saying "yes": what the network script serves.
bool anySubnetOn(const std::string& ifname);

// Calls visit with each ordinary subnet of ifname whose .conf can be read,
// in index order, and its tag. A subnet behind a gap is visited too and
// reported in the log. A subnet that cannot be read ends the walk with 4300
// readDesc, as does visit's error.
Outcome forEachOrdinarySubnet(const std::string& ifname, const char* readDesc,
                              const std::function<Outcome(DHCP_SERVER_CONF&, const std::string& tag)>& visit);

// One stored subnet as a reader of the set sees it.
struct StoredSubnet {
    bool pxe = false;
    int index = 0;   // of an ordinary subnet; 0 for the PXE subnet
    bool on = false; // its .info says "yes"
    DHCP_SERVER_CONF conf{};
};

// Every subnet of ifname whose .conf reads: the ordinary ones in index order,
// those behind a gap included, then the PXE one. One that does not read is
// passed over: the readers that list what is stored (pools, leases, dry
// runs) show the rest.
std::vector<StoredSubnet> storedSubnets(const std::string& ifname);

// Plans the pair of the record's interface and tag (enable false plans only
// the .info). A stored range without a lease time is written back with the
// lease time dnsmasq gave it: "-1" would make dnsmasq refuse the line.
void storeSubnet(ConfChange& change, DHCP_SERVER_CONF& conf, bool enable);

// An ordinary subnet with new settings: its .conf with them, its .info
// following activated.
void storeOrdinarySubnet(ConfChange& change, DHCP_SERVER_CONF& conf, bool activated);

// Every ordinary subnet of ifname switched off (.info "no", .conf kept).
Outcome switchOffOrdinarySubnets(ConfChange& change, const std::string& ifname);

// Reads the PXE pair of ifname; false when it is missing or cannot be parsed
// (nothing is logged here).
bool loadPxe(const std::string& ifname, DHCP_PXE_SERVER_CONF& pxe);

// Plans the PXE pair from the record with the switch given, the record's own
// flag set to match, the lease time kept valid as storeSubnet keeps it. A
// PXE pair that is off keeps its whole fragment.
void storePxe(ConfChange& change, DHCP_PXE_SERVER_CONF& pxe, bool on);

// Plans the deletion of every ordinary pair of ifname from index first on,
// those behind a gap included.
void pruneOrdinarySubnets(ConfChange& change, const std::string& ifname, int first);

} // namespace orva

#endif
