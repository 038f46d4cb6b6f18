// Making a lease a reservation: its client and address join the reservation
// list (with every rule of the reservation set), and the dynamic lease is
// released so that the client asks again and gets the reserved address.
#ifndef ORVA_LEASE_LEASE_RESERVE_H
#define ORVA_LEASE_LEASE_RESERVE_H

#include "lease_release.h"

#include <optional>
#include <string>

namespace orva {

// hostname: the reservation's host name; nullopt takes the lease's own when
// dnsmasq would take it as one. When the release fails, the reservation list
// is put back as it was.
ReleaseResult reserveLease(const std::string& ifname, const std::string& ip,
                           const std::optional<std::string>& hostname);

} // namespace orva

#endif
