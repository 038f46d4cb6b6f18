// "ORVA.Core.Network.DHCPServer.IPv6" 1: router advertisements and DHCPv6
// of one interface. Every member is a row of the setting table
// (conf/ipv6_settings.cpp); these handlers only read the request, make one
// call into conf/ and reply.
//
//   get      {"ifname": "eth0"} -> {"mode": "ra-stateless", "startip": "", ..., "prefixes": ["2001:db8::/64"]}
//   set      {"ifname": "eth0", "mode": "stateful", "startip": "::100", "endip": "::1ff"} -> null
//            (an absent member takes its default: a set replaces the interface's IPv6 settings;
//            "revision", optional, is the "ipv6" of the Revision get the edit started from)
//   check    the same parameters -> {"valid": ..., "problems": [...]}, nothing written
//   describe {} -> {"settings": [{"name": "mode", "type": "string", "enum": [...], "label": ..., ...}]}
#include "handlers.h"

#include "conf/activation.h"
#include "conf/boot_values.h"
#include "conf/dhcp_server_conf.h"
#include "conf/ipv6_settings.h"
#include "conf/ipv6_warnings.h"
#include "setting_rows.h"

#include <string>
#include <vector>

namespace {

orva::Reply serveGet(const Json::Value& params)
{
    std::string ifname;
    if (orva::Outcome refused = orva::readTaggedInterface(params, ifname))
        return *refused;
    orva::Ipv6Settings settings;
    if (!orva::readIpv6Settings(ifname, settings))
        return orva::operationFailed("cannot read the IPv6 settings of " + ifname);
    Json::Value reply = orva::settingsJson(settings, orva::ipv6SettingTable());
    std::vector<std::string> prefixes;
    orva::ipv6ServingAddresses(ifname, &prefixes);
    reply["prefixes"] = Json::Value(Json::arrayValue);
    for (const std::string& p : prefixes)
        reply["prefixes"].append(p);
    return reply;
}

} // namespace

void DHCPGetIPv6(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveGet(request->GetParam("", Json::Value())); });
}

void DHCPSetIPv6(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] {
        return orva::setTableSettings(request->GetParam("", Json::Value()), orva::ipv6SettingTable(),
                                      orva::storeIpv6Settings);
    });
}

void DHCPCheckIPv6(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] {
        return orva::checkTableSettings(request->GetParam("", Json::Value()), orva::ipv6SettingTable(),
                                        orva::ipv6SettingsWarnings);
    });
}

void DHCPDescribeIPv6(ORVA::APIRequest*, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error",
                     [] { return orva::describeTableSettings(orva::ipv6SettingTable()); });
}
