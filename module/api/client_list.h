// The listing step of the client-list handler.
#ifndef ORVA_API_CLIENT_LIST_H
#define ORVA_API_CLIENT_LIST_H

#include "handlers.h"

#include <json/json.h>

#include <string>
#include <string_view>

namespace orva {
struct ReservationIndex;
}

// The "clientList" member for the clients of ifname in the lease log's text:
// version 1 an array of IPv4 entries, version 2 the "ipv4" and "ipv6" arrays.
template <typename Version>
Json::Value clientListFromLog(std::string_view log, const std::string& ifname, orva::ReservationIndex& reservations);

#endif
