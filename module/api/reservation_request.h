// One element of a "reservationData" list, read as the reservation set and
// its dry run read it.
#ifndef ORVA_API_RESERVATION_REQUEST_H
#define ORVA_API_RESERVATION_REQUEST_H

#include "conf/reservation_rules.h"

#include <json/json.h>

namespace orva {

// The element's members, refused in this order: the client member ("mac"
// wins whenever it is present, else "clid"), "ip", "hostname". Values holding
// "," or "=" are refused like a line break: the reader splits host lines
// there. False when refused; failedMember then names the member.
bool readReservationElement(const Json::Value& element, Reservation& out, const char** failedMember = nullptr);

} // namespace orva

#endif
