// "ORVA.Core.Network.DHCPServer.Lease" 1 "release" and "reserve".
//
//   release: {"ifname": "eth0", "ip": "10.213.0.137"} -> null
//   reserve: {"ifname": "eth0", "ip": "10.213.0.137", "hostname": "laptop"} -> null
//            (hostname optional: the lease's own host name)
//   refused: 4302 {"desc": "no lease of 10.213.0.137 on eth0"};
//   failed:  4300 {"desc": "dnsmasq did not end the lease"}
#include "handlers.h"

#include "lease/lease_release.h"
#include "lease/lease_reserve.h"
#include "olibc.h"
#include "request_params.h"

#include <optional>
#include <string>

namespace {

struct LeaseTarget {
    std::string ifname;
    std::string ip;
};

bool readTarget(const Json::Value& params, ORVA::APIResponse* response, LeaseTarget& target)
{
    if (!orva::requireIfname(params, response, target.ifname))
        return false;
    if (!orva::getNonEmptyString(params, "ip", target.ip))
        return orva::refuseRequest(response, "no ip parameter");
    if (BlOLIBIsIpAddr(target.ip.c_str()) != 1 && BlOLIBIsv6IpAddrValid(target.ip.c_str()) != 1)
        return orva::refuseRequest(response, "ip is not an IP address");
    return true;
}

void reply(ORVA::APIResponse* response, const orva::ReleaseResult& result)
{
    switch (result.status) {
    case orva::ReleaseStatus::Released:
        response->SetSuccess(Json::Value());
        return;
    case orva::ReleaseStatus::Refused:
        orva::replyError(response, orva::kCodeBadRequest, result.desc.c_str());
        return;
    case orva::ReleaseStatus::Failed:
        orva::replyError(response, orva::kCodeOperationFailed, result.desc.c_str());
        return;
    }
}

void serveRelease(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    LeaseTarget target;
    if (readTarget(request->GetParam("", Json::Value()), response, target))
        reply(response, orva::releaseLease(target.ifname, target.ip));
}

void serveReserve(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    const Json::Value params = request->GetParam("", Json::Value());
    LeaseTarget target;
    if (!readTarget(params, response, target))
        return;
    std::optional<std::string> hostname;
    std::string value;
    switch (orva::readString(params, "hostname", value)) {
    case orva::MemberRead::WrongType:
        orva::refuseRequest(response, "hostname is not a string");
        return;
    case orva::MemberRead::Read:
        if (orva::hasLineBreak(value)) {
            orva::refuseRequest(response, "hostname holds a line break");
            return;
        }
        hostname = value;
        break;
    case orva::MemberRead::Absent:
        break;
    }
    reply(response, orva::reserveLease(target.ifname, target.ip, hostname));
}

} // namespace

void DHCPReleaseLease(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { serveRelease(request, response); });
}

void DHCPReserveLease(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { serveReserve(request, response); });
}
