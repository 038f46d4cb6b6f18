// "ORVA.Core.Network.DHCPServer.Reservation" 1 "check": the dry run of "set".
// Same parameters; writes nothing, restarts nothing.
//
//   {"reservationData": [{"mac": "AA:BB:CC:DD:EE:FF", "ip": "192.168.1.10"},
//                        {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.11"}]}
//   -> {"valid": true, "problems": [{"severity": "warning", "path": "reservationData[1].mac",
//        "desc": "aa:bb:cc:dd:ee:ff is reserved twice (also reservationData[0]): dnsmasq serves only the first"}]}
#include "handlers.h"

#include "conf/dry_run.h"
#include "conf/reservations.h"
#include "dry_run_reply.h"
#include "conf/interfaces.h"
#include "request_params.h"
#include "reservation_request.h"

#include <set>
#include <string>
#include <vector>

namespace {

std::string memberPath(const std::string& entry, const char* member)
{
    return member == nullptr || member[0] == '\0' ? entry : entry + "." + member;
}

} // namespace

std::vector<orva::Problem> orva::reservationListProblems(const Json::Value& params)
{
    std::vector<orva::Problem> problems;
    const Json::Value* data = orva::findMember(params, "reservationData");
    if (data == nullptr || !data->isArray()) {
        problems.push_back(orva::Problem{true, "reservationData", "reservationData is not an array", "refused"});
        return problems;
    }
    if (data->size() > orva::kMaxReservations)
        problems.push_back(orva::Problem{true, "reservationData",
                                         "reservationData holds more than " + std::to_string(orva::kMaxReservations) +
                                             " reservations, the most the list may have",
                                         "refused"});
    // Every element as the set checks it; the warnings look at those that it
    // would take.
    std::vector<orva::Reservation> taken;
    std::vector<std::string> entries;
    std::set<std::string> reservedIPv4;
    for (Json::ArrayIndex i = 0; i < data->size(); ++i) {
        const std::string entry = "reservationData[" + std::to_string(i) + "]";
        orva::Reservation r;
        const char* member = nullptr;
        if (orva::readReservationElement((*data)[i], r, &member)) {
            problems.push_back(orva::Problem{true, memberPath(entry, member),
                                             std::string(member) + " is missing or no usable text", "refused"});
            continue;
        }
        std::string line;
        if (const std::optional<std::string> refused = orva::hostLineOf(r, reservedIPv4, line, &member)) {
            problems.push_back(orva::Problem{true, memberPath(entry, member), *refused,
                                             *refused == orva::kMacBytesRefusal ? "mac-bytes" : "refused"});
            continue;
        }
        taken.push_back(r);
        entries.push_back(entry);
    }
    for (const orva::Problem& w : orva::reservationListWarnings(taken, entries, orva::platformInterfaceNames()))
        problems.push_back(w);
    return problems;
}

void DHCPCheckAddressReservation(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] {
        return orva::Reply(orva::problemsBody(orva::reservationListProblems(request->GetParam("", Json::Value()))));
    });
}
