// A lease event (granted, renewed, released, expired) and how one is read
// from a run of dnsmasq's lease script: dnsmasq runs it as
//   SCRIPT add|old|del CLIENT ADDRESS [HOSTNAME]
// with DNSMASQ_LEASE_EXPIRES, DNSMASQ_INTERFACE, DNSMASQ_CLIENT_ID, ... in
// the environment (dnsmasq(8), --dhcp-script). CLIENT is the MAC address of
// an IPv4 lease, the DUID of an IPv6 one.
#ifndef ORVA_HISTORY_LEASE_EVENT_H
#define ORVA_HISTORY_LEASE_EVENT_H

#include <cstdint>
#include <optional>
#include <string>

namespace orva {

enum class LeaseEventKind { Granted, Renewed, Released, Expired };

// "granted", "renewed", "released", "expired": the names stored and replied.
const char* leaseEventName(LeaseEventKind kind);
bool isLeaseEventName(const std::string& name);

struct LeaseEvent {
    int64_t time = 0; // when it happened, Unix seconds
    LeaseEventKind kind = LeaseEventKind::Granted;
    std::string ip;
    std::string client;   // lower case
    std::string clientId; // DNSMASQ_CLIENT_ID of an IPv4 lease, lower case; "" when none was sent
    std::string hostname;
    std::string ifname; // "" when dnsmasq named none
    int64_t expiry = 0; // the lease's end, Unix seconds; 0 an infinite lease
};

// One run of the script as dnsmasq made it.
struct ScriptRun {
    std::string action; // add, old, del, or another word dnsmasq uses (init, tftp, arp-add ...)
    std::string client;
    std::string ip;
    std::string hostname;
    // From the environment; "" when unset.
    std::string interface;
    std::string clientId;
    std::string leaseExpires;  // DNSMASQ_LEASE_EXPIRES
    std::string leaseLength;   // DNSMASQ_LEASE_LENGTH (dnsmasq built for a clock it does not trust)
    std::string timeRemaining; // DNSMASQ_TIME_REMAINING
};

// The event a run records, taken at now; nullopt when it records none, with
// the reason in *why when the run is faulty ("" when it is one to pass over:
// another action, or the "old" runs with which dnsmasq reports the leases it
// read back at its start, which are no renewal).
//
// A "del" is a release when the lease had time left (the client said
// DHCPRELEASE or DHCPDECLINE, or the lease release call ended it) and an
// expiry when it had none; an expiry is recorded at the lease's end, which
// is when it happened even when dnsmasq reports it later (at its start, for
// a lease that ran out while it was stopped).
std::optional<LeaseEvent> leaseEventOf(const ScriptRun& run, int64_t now, std::string* why);

} // namespace orva

#endif
