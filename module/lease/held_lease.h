// What dnsmasq's own lease file holds for an address: the values that its
// release tools must be given, which the lease log does not keep (the
// IPv6 lease's IAID and the server's DUID).
//
// The file lists the IPv4 leases as "EXPIRY MAC IP HOSTNAME CLID", then a
// line "duid SERVER-DUID", then the IPv6 leases as
// "EXPIRY IAID IP HOSTNAME CLIENT-DUID", the IAID of a temporary address
// with a "T" before it; "*" stands for no host name or client identifier.
#ifndef ORVA_LEASE_HELD_LEASE_H
#define ORVA_LEASE_HELD_LEASE_H

#include <string>
#include <string_view>

namespace orva {

struct HeldLease {
    bool found = false;
    std::string mac;        // IPv4
    std::string clientId;   // IPv4: "" when dnsmasq stored none; IPv6: the client's DUID
    std::string iaid;       // IPv6: decimal, without the "T"
    bool temporary = false; // IPv6: an address of an IA_TA
    std::string serverId;   // IPv6: dnsmasq's DUID, "" when the file names none
};

// The lease of ip (IPv4 when ipv4, else IPv6) in the file's content.
HeldLease findHeldLease(std::string_view content, const std::string& ip, bool ipv4);

// The same in dnsmasq's lease file; nothing found when it cannot be read.
HeldLease heldLease(const std::string& ip, bool ipv4);

// One IPv6 address text names the same address as another ("fd00:0::5"
// and "fd00::5"); false when either is no IPv6 address.
bool sameIPv6(const std::string& a, std::string_view b);

} // namespace orva

#endif
