// "ORVA.Core.Network.DHCPServer.Reservation" 3: the reservations with a note
// and a lease time each. The static-host file keeps its line form (the lease
// time is the line's last field, which dnsmasq grants and the other readers
// pass over); the notes stand in a file beside it.
//
//   get    {} -> {"reservationList": {"ipv4": [{"mac", "ip", "hostname", "comment", "leasetime"}],
//                                    "ipv6": [{"clid", "ip", "hostname", "comment", "leasetime"}]}}
//   set    {"reservationData": [{"mac": "02:13:00:00:00:20", "ip": "10.213.0.20", "hostname": "printer",
//                                "comment": "2nd floor", "leasetime": 1440}], "revision": "..."} -> null
//   check  the same parameters -> {"valid": ..., "problems": [...]}
//
// "leasetime" is in minutes, as the server settings' is. An entry without
// one keeps the lease time its client and address have stored; a new entry
// takes the lease time of the subnet that holds its IPv4 address (86400 s
// where none does, and for IPv6 entries).
#include "handlers.h"
#include "reservation_request.h"

#include "conf/reservation_lease_time.h"
#include "conf/reservation_rules.h"
#include "conf/reservations.h"
#include "conf/static_hosts.h"
#include "dry_run_reply.h"
#include "request_params.h"

#include <set>
#include <string>
#include <vector>

namespace {

// The longest lease time in minutes whose seconds fit the line's number.
constexpr int kMaxLeaseMinutes = 35791394;

// The problems of the entries' own members ("comment", "leasetime").
std::vector<orva::Problem> extraProblems(const Json::Value& data)
{
    std::vector<orva::Problem> problems;
    if (!data.isArray())
        return problems;
    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
        const std::string at = "reservationData[" + std::to_string(i) + "]";
        const Json::Value& e = data[i];
        // An entry that is no object is the shared check's to refuse.
        if (!e.isObject())
            continue;
        if (e.isMember("comment") && (!e["comment"].isString() || !orva::isReservationNote(e["comment"].asString())))
            problems.push_back(orva::Problem{true, at + ".comment",
                                             at + ".comment is not a text of at most 255 characters on one line",
                                             "refused"});
        if (e.isMember("leasetime") &&
            (!e["leasetime"].isIntegral() || e["leasetime"].isBool() || e["leasetime"].asLargestInt() < 2 ||
             e["leasetime"].asLargestInt() > kMaxLeaseMinutes))
            problems.push_back(orva::Problem{true, at + ".leasetime",
                                             at + ".leasetime is not a number of minutes from 2 to " +
                                                 std::to_string(kMaxLeaseMinutes),
                                             "refused"});
    }
    return problems;
}

orva::Reply serveGet()
{
    bool readable = true;
    const std::vector<orva::Reservation> list = orva::storedReservations(&readable);
    if (!readable)
        return orva::operationFailed("cannot read the reservations");
    Json::Value reply(Json::objectValue);
    Json::Value& lists = reply["reservationList"];
    lists["ipv4"] = Json::Value(Json::arrayValue);
    lists["ipv6"] = Json::Value(Json::arrayValue);
    for (const orva::Reservation& r : list) {
        Json::Value e(Json::objectValue);
        e[r.byMac ? "mac" : "clid"] = r.client;
        e["ip"] = r.address;
        e["hostname"] = r.hostname;
        e["comment"] = r.comment;
        e["leasetime"] = r.leaseSeconds / 60;
        lists[r.byMac ? "ipv4" : "ipv6"].append(e);
    }
    return reply;
}

orva::Outcome serveSet(const Json::Value& params)
{
    const Json::Value* data = orva::findMember(params, "reservationData");
    if (data == nullptr || !data->isArray())
        return orva::badRequest("reservationData is not an array");
    if (data->size() > orva::kMaxReservations)
        return orva::badRequest("reservationData holds more than " + std::to_string(orva::kMaxReservations) +
                                " reservations, the most the list may have");
    const std::vector<orva::Problem> extra = extraProblems(*data);
    if (!extra.empty())
        return orva::badRequest(extra.front().desc);
    std::optional<std::string> revision;
    if (orva::Outcome refused = orva::readRevision(params, revision))
        return refused;
    const std::vector<orva::Reservation> stored = orva::storedReservations();
    std::vector<orva::Reservation> list;
    std::set<std::string> reservedIPv4;
    std::string hostLines;
    for (Json::ArrayIndex i = 0; i < data->size(); ++i) {
        const Json::Value& e = (*data)[i];
        orva::Reservation r;
        const char* member = nullptr;
        if (orva::Outcome refused = orva::readReservationElement(e, r, &member))
            return orva::badRequest("reservationData[" + std::to_string(i) + "]." + (member ? member : "") + " " +
                                    orva::descOf(refused->body, "is refused"));
        r.comment = e.isMember("comment") ? e["comment"].asString() : "";
        r.leaseSeconds = orva::storedLeaseSeconds(stored, r, orva::newReservationLeaseSeconds(r));
        if (e.isMember("leasetime"))
            r.leaseSeconds = e["leasetime"].asInt() * 60;
        std::string line;
        if (const std::optional<std::string> problem = orva::hostLineOf(r, reservedIPv4, line))
            return orva::badRequest("reservationData[" + std::to_string(i) + "]: " + *problem);
        hostLines += line + "\n";
        list.push_back(r);
    }
    const std::string notes = orva::reservationNotesText(list);
    return orva::storeReservations(hostLines, notes, revision);
}

} // namespace

void DHCPGetReservationV3(ORVA::APIRequest*, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [] { return serveGet(); });
}

void DHCPSetReservationV3(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveSet(request->GetParam("", Json::Value())); });
}

// The entries' own members, then the dry run of version 1, whose members
// these entries share: every problem of the list in one reply.
void DHCPCheckReservationV3(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] {
        const Json::Value params = request->GetParam("", Json::Value());
        std::vector<orva::Problem> problems = extraProblems(
            params.isObject() ? params.get("reservationData", Json::Value()) : Json::Value());
        for (const orva::Problem& p : orva::reservationListProblems(params))
            problems.push_back(p);
        return orva::Reply(orva::problemsBody(problems));
    });
}
