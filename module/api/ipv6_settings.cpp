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
#include "dry_run_reply.h"
#include "request_params.h"
#include "request_reader.h"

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

orva::Outcome serveSet(const Json::Value& params)
{
    std::string ifname;
    if (orva::Outcome refused = orva::readTaggedInterface(params, ifname))
        return refused;
    orva::Ipv6Settings settings;
    const std::vector<orva::Problem> problems = orva::readSettings(params, orva::ipv6SettingTable(), settings);
    if (!problems.empty())
        return orva::badRequest(problems.front().desc);
    std::optional<std::string> revision;
    if (orva::Outcome refused = orva::readRevision(params, revision))
        return refused;
    return orva::storeIpv6Settings(ifname, settings, revision);
}

orva::Reply serveCheck(const Json::Value& params)
{
    std::vector<orva::Problem> problems;
    std::string ifname;
    if (orva::Outcome refused = orva::readTaggedInterface(params, ifname))
        problems.push_back(
            orva::Problem{true, "ifname", orva::descOf(refused->body, "the request is refused"), "refused"});
    orva::Ipv6Settings settings;
    for (const orva::Problem& p : orva::readSettings(params, orva::ipv6SettingTable(), settings))
        problems.push_back(p);
    if (problems.empty())
        problems = orva::ipv6SettingsWarnings(ifname, settings);
    return orva::problemsBody(problems);
}

orva::Reply serveDescribe()
{
    Json::Value reply(Json::objectValue);
    reply["settings"] = orva::describeSettings(orva::ipv6SettingTable());
    return reply;
}

} // namespace

void DHCPGetIPv6(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveGet(request->GetParam("", Json::Value())); });
}

void DHCPSetIPv6(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveSet(request->GetParam("", Json::Value())); });
}

void DHCPCheckIPv6(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveCheck(request->GetParam("", Json::Value())); });
}

void DHCPDescribeIPv6(ORVA::APIRequest*, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveDescribe(); });
}
