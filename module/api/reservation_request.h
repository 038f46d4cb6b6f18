// One element of a "reservationData" list, read as the reservation set and
// its dry run read it.
#ifndef ORVA_API_RESERVATION_REQUEST_H
#define ORVA_API_RESERVATION_REQUEST_H

#include "conf/dry_run.h"
#include "conf/reservation_rules.h"
#include "util/error_reply.h"

#include <json/json.h>

#include <vector>

namespace orva {

// The element's members, refused in this order: the client member ("mac"
// wins whenever it is present, usable or not, else "clid"), "ip",
// "hostname". Values holding "," or "=" are refused like a line break: the
// reader splits host lines there. Only the client member's refusal is
// logged. failedMember, when given, receives the key of the refused member.
Outcome readReservationElement(const Json::Value& element, Reservation& out, const char** failedMember = nullptr);

// The dry run of a reservation set's parameters: what set refuses, each at
// its member, and what it would take but dnsmasq serves otherwise than
// meant (warnings). Members the version 1 entries do not have are passed
// over.
std::vector<Problem> reservationListProblems(const Json::Value& params);

} // namespace orva

#endif
