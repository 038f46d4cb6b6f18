// ORVA.Core.Network.DHCPServer.Reservation set: replaces every reservation.
//
//   {"reservationData": [
//      {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"},
//      {"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::10"}]}
//   -> null; every error is 4302 (4300 when the file cannot be written) with a
//   null body.
//
// The whole list is checked before anything is written, so a refused call
// leaves the stored reservations, the static-host placeholder and the running
// service as they were.
#include "handlers.h"
#include "reservation_request.h"

#include "conf/reservation_rules.h"
#include "conf/reservations.h"
#include "request_params.h"
#include "util/log.h"

#include <set>
#include <string>
#include <vector>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

// Every refusal of this call has a null body.
const orva::ErrorReply kRefused{orva::kCodeBadRequest, Json::Value()};

orva::Outcome serveReservationSet(ORVA::APIRequest* request)
{
    const ORVA::APIParameter<Json::Value> data = request->GetAndCheckArray("reservationData", ORVA::PARAM_REQUIRED,
                                                                           nullptr);
    if (data.IsInvalid()) {
        LOG_ERROR("bad reservation data");
        return kRefused;
    }
    const Json::Value& elements = data.Get();
    std::optional<std::string> revision;
    if (orva::Outcome refused = orva::readRevision(request->GetParam("", Json::Value()), revision))
        return refused;
    // Bounded so that the worst case still restarts the service in time.
    if (elements.size() > orva::kMaxReservations)
        return orva::badRequest("reservationData holds more than " + std::to_string(orva::kMaxReservations) +
                                " reservations, the most the list may have");
    // An entry that version 3 gave a lease time and a note keeps them: a
    // caller of this version cannot send them, and would otherwise reset
    // them. The notes of entries left out go with them.
    const std::vector<orva::Reservation> stored = orva::storedReservations();
    std::vector<orva::Reservation> list;
    std::set<std::string> reservedIPv4;
    std::string hostLines;
    for (Json::ArrayIndex i = 0; i < elements.size(); ++i) {
        orva::Reservation r;
        if (orva::readReservationElement(elements[i], r))
            return kRefused;
        if (const orva::Reservation* kept = orva::storedEntry(stored, r)) {
            r.leaseSeconds = kept->leaseSeconds;
            r.comment = kept->comment;
        }
        // dnsmasq refuses to start on a value it cannot read, and on two
        // host lines that reserve one IPv4 address.
        std::string line;
        if (const std::optional<std::string> refused = orva::hostLineOf(r, reservedIPv4, line)) {
            LOG_ERROR("reservationData[%u]: %s", i, refused->c_str());
            return kRefused;
        }
        hostLines += line + "\n";
        list.push_back(r);
    }
    return orva::storeReservations(hostLines, orva::reservationNotesText(list), revision);
}

} // namespace

void DHCPSetAddressReservation(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, nullptr, [&] { return serveReservationSet(request); });
}
