// The lease time a new reservation takes when it is given none: what its
// clients get from the interface today, so that reserving a client does not
// change how often it renews.
#ifndef ORVA_CONF_RESERVATION_LEASE_TIME_H
#define ORVA_CONF_RESERVATION_LEASE_TIME_H

#include "reservation_rules.h"

#include <string>

namespace orva {

// The lease time (seconds) of the ordinary subnet whose network holds r's
// IPv4 address; else, when ifname is given, of ifname's first ordinary
// subnet that names one (the server settings' "leasetime" of that
// interface); else a day. IPv6 entries get a day.
int newReservationLeaseSeconds(const Reservation& r, const std::string& ifname = std::string());

} // namespace orva

#endif
