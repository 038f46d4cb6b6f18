// Ending a lease now: dnsmasq is told through its own release tools
// (dhcp_release for IPv4, dhcp_release6 for IPv6), sent on the lease's
// interface as the client would send it, and the record leaves the lease
// log.
#ifndef ORVA_LEASE_LEASE_RELEASE_H
#define ORVA_LEASE_LEASE_RELEASE_H

#include "lease_records.h"

#include <string>

namespace orva {

enum class ReleaseStatus {
    Released,
    Refused, // no such lease, or one that cannot be released: a bad request
    Failed,  // the tool or dnsmasq did not end it, or the log could not be written
};

struct ReleaseResult {
    ReleaseStatus status = ReleaseStatus::Failed;
    std::string desc; // why, when not released
};

// Releases the lease that the log holds for ip on ifname.
ReleaseResult releaseLease(const std::string& ifname, const std::string& ip);

// Why the lease cannot be released at all (a temporary IPv6 address, which
// the release tool cannot name); "" when it can.
std::string unreleasableReason(const LeaseRecord& lease);

// Releases a lease of the log as read by the caller.
ReleaseResult releaseRecord(const LeaseRecord& lease);

} // namespace orva

#endif
