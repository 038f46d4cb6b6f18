// Making a lease a reservation: its client and address join the reservation
// list (with every rule of the reservation set), and the dynamic lease is
// released so that the client asks again and gets the reserved address.
#ifndef ORVA_LEASE_LEASE_RESERVE_H
#define ORVA_LEASE_LEASE_RESERVE_H

#include "lease_release.h"

#include <optional>
#include <string>

namespace orva {

// What the caller chose; each nullopt takes the default.
struct ReserveChoice {
    // The reservation's host name; by default the lease's own when dnsmasq
    // would take it as one.
    std::optional<std::string> hostname;
    // The address to reserve; by default the lease's own.
    std::optional<std::string> address;
    // The administrator's note on the reservation; by default none.
    std::optional<std::string> comment;
    // The reservation list's revision the choice was made on (conf/revision.h).
    std::optional<std::string> revision;
};

// The lease is released first; when that fails, the reservation list is left
// as it was.
ReleaseResult reserveLease(const std::string& ifname, const std::string& ip, const ReserveChoice& choice);

} // namespace orva

#endif
