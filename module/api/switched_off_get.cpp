// "ORVA.Core.Network.DHCPServer.SwitchedOff" 1 "get": what a server-settings
// set with "enable" true brings back on an interface that a set with
// "enable" false switched off, for a page to say so before it switches on.
//
//   {"ifname": "eth0"} -> {"switchedOff": true, "pxe": false,
//                          "subnets": [{"startip": "10.213.0.100", "endip": "10.213.0.150",
//                                       "netmask": "255.255.255.0"}]}
//   (no switch-off on record: {"switchedOff": false, "subnets": [], "pxe": false})
//   refused: 4302 {"desc": "no ifname parameter"}, 4302 {"desc": "ifname not exist"}
#include "handlers.h"

#include "conf/activation.h"
#include "conf/switched_off.h"
#include "request_params.h"
#include "request_reader.h"

#include <optional>
#include <string>

namespace {

constexpr orva::Refusal kNoSuchInterface{"ifname not exist"};
constexpr orva::IfnamePolicy kIfname{true, true, kNoSuchInterface, false};

orva::Reply serveSwitchedOff(const Json::Value& params)
{
    std::string ifname;
    if (orva::Outcome refused = orva::readIfname(params, kIfname, ifname))
        return *refused;
    if (!isIfnameExist(ifname.c_str()))
        return orva::refuse(kNoSuchInterface);
    const std::optional<orva::SwitchedOffRecord> record = orva::loadSwitchedOff(ifname);
    Json::Value subnets(Json::arrayValue);
    for (const orva::SwitchedOffRange& r : record ? record->subnets : std::vector<orva::SwitchedOffRange>()) {
        Json::Value subnet(Json::objectValue);
        subnet["startip"] = r.startip;
        subnet["endip"] = r.endip;
        subnet["netmask"] = r.netmask;
        subnets.append(subnet);
    }
    Json::Value reply(Json::objectValue);
    reply["switchedOff"] = record.has_value();
    reply["subnets"] = subnets;
    reply["pxe"] = record.has_value() && record->pxe;
    return reply;
}

} // namespace

void DHCPGetSwitchedOff(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error",
                     [&] { return serveSwitchedOff(request->GetParam("", Json::Value())); });
}
