// The dry run's warnings about IPv6: what the set accepts but what will not
// work as meant on the interface's addresses as they are now.
#ifndef ORVA_CONF_IPV6_WARNINGS_H
#define ORVA_CONF_IPV6_WARNINGS_H

#include "dry_run.h"
#include "ipv6_settings.h"

#include <string>
#include <vector>

namespace orva {

// A mode other than off on an interface without a global address that
// dnsmasq builds on; a stateful range given as whole addresses outside every
// prefix of the interface, or holding the appliance's own address.
std::vector<Problem> ipv6SettingsWarnings(const std::string& ifname, const Ipv6Settings& settings);

// IPv6 reservations that lie in no prefix of an interface whose stored mode
// hands out addresses (stateful): dnsmasq gives them to no client.
std::vector<Problem> ipv6ReservationWarnings(const std::vector<Reservation>& list,
                                             const std::vector<std::string>& entries,
                                             const std::vector<std::string>& interfaces);

} // namespace orva

#endif
