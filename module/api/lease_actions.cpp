// "ORVA.Core.Network.DHCPServer.Lease" 1 "release" and "reserve".
//
//   release: {"ifname": "eth0", "ip": "10.213.0.137"} -> null
//   reserve: {"ifname": "eth0", "ip": "10.213.0.137", "hostname": "laptop",
//             "reservedIp": "10.213.0.20", "comment": "desk 4", "revision": "..."} -> null
//            (hostname optional: the lease's own host name; reservedIp
//            optional: the lease's own address; comment optional: the
//            reservation's note, none by default; revision optional: the
//            reservation list's, refused with 4300 when it changed). The
//            reservation takes the lease time of the subnet that holds its
//            address (else of the lease's interface).
//   refused: 4302 {"desc": "no lease of 10.213.0.137 on eth0"};
//   failed:  4300 {"desc": "dnsmasq did not end the lease"}
#include "handlers.h"

#include "conf/reservation_rules.h"
#include "lease/lease_release.h"
#include "lease/lease_reserve.h"
#include "olibc.h"
#include "request_params.h"
#include "request_reader.h"

#include <optional>
#include <string>

namespace {

struct LeaseTarget {
    std::string ifname;
    std::string ip;
    std::optional<std::string> hostname;
    std::optional<std::string> reservedIp; // reserve only
    std::optional<std::string> comment;    // reserve only
};

bool isAddressText(const std::string& text)
{
    return BlOLIBIsIpAddr(text.c_str()) == 1 || BlOLIBIsv6IpAddrValid(text.c_str()) == 1;
}

// The lease is looked up by the name as the log holds it: not converted.
constexpr orva::IfnamePolicy kIfname{true, false, {"bad interface name"}, false};

const orva::MemberRule<LeaseTarget> kMembers[] = {
    {"ip",
     &LeaseTarget::ip,
     orva::Presence::RequiredNonEmpty,
     {"no ip parameter"},
     {"no ip parameter"},
     isAddressText,
     {"ip is not an IP address"}},
    {"hostname",
     &LeaseTarget::hostname,
     orva::Presence::Optional,
     {""},
     {"hostname is not a string"},
     orva::hasNoLineBreak,
     {"hostname holds a line break"}},
    {"reservedIp",
     &LeaseTarget::reservedIp,
     orva::Presence::Optional,
     {""},
     {"reservedIp is not a string"},
     isAddressText,
     {"reservedIp is not an IP address"}},
    {"comment",
     &LeaseTarget::comment,
     orva::Presence::Optional,
     {""},
     {"comment is not a string"},
     orva::isReservationNote,
     {"comment is not a text of at most 255 characters on one line"}},
};

orva::Outcome readTarget(const Json::Value& params, LeaseTarget& target)
{
    if (orva::Outcome refused = orva::readIfname(params, kIfname, target.ifname))
        return refused;
    return orva::readMembers(params, kMembers, target);
}

orva::Outcome outcomeOf(const orva::ReleaseResult& result)
{
    switch (result.status) {
    case orva::ReleaseStatus::Released:
        return std::nullopt;
    case orva::ReleaseStatus::Refused:
        return orva::ErrorReply{orva::kCodeBadRequest, orva::descBody(result.desc)};
    case orva::ReleaseStatus::Failed:
        break;
    }
    return orva::operationFailed(result.desc);
}

orva::Outcome serveRelease(const Json::Value& params)
{
    LeaseTarget target;
    if (orva::Outcome refused = readTarget(params, target))
        return refused;
    return outcomeOf(orva::releaseLease(target.ifname, target.ip));
}

orva::Outcome serveReserve(const Json::Value& params)
{
    LeaseTarget target;
    if (orva::Outcome refused = readTarget(params, target))
        return refused;
    orva::ReserveChoice choice{target.hostname, target.reservedIp, target.comment, std::nullopt};
    if (orva::Outcome refused = orva::readRevision(params, choice.revision))
        return refused;
    return outcomeOf(orva::reserveLease(target.ifname, target.ip, choice));
}

} // namespace

void DHCPReleaseLease(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveRelease(request->GetParam("", Json::Value())); });
}

void DHCPReserveLease(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveReserve(request->GetParam("", Json::Value())); });
}
