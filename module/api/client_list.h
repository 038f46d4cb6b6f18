// The listing step of the client-list handler.
#ifndef ORVA_API_CLIENT_LIST_H
#define ORVA_API_CLIENT_LIST_H

#include "handlers.h"

#include <json/json.h>

#include <string>

namespace orva {
struct ClientLeases;
struct ReservationIndex;
} // namespace orva

// The "clientList" member for the clients of ifname in the refreshed lease
// log: version 1 an array of IPv4 entries, version 2 the "ipv4" and "ipv6"
// arrays. The listing uses the leases up: the memory of their text and
// records is handed back as it passes them, and they read as zeros after.
template <typename Version>
Json::Value clientListOf(orva::ClientLeases&& leases, const std::string& ifname,
                         orva::ReservationIndex& reservations);

#endif
