// The "get" and "set" methods of ORVA.Core.Network.DHCPServer.WPAD: the proxy
// auto-discovery address (DHCP option 252) handed to the clients of an
// interface's first ordinary subnet.
#include "handlers.h"

#include "conf/boot_values.h"
#include "conf/dhcp_server_conf.h"
#include "conf/wpad.h"
#include "request_params.h"
#include "request_reader.h"

#include <string>

namespace {

// The name is not converted: the files are named after it as it came.
constexpr orva::IfnamePolicy kGetIfname{true, false, {"no ifname parameter"}, false};
constexpr orva::IfnamePolicy kSetIfname{true, false, {"bad interface name"}, false};

const orva::MemberRule<orva::WpadSettings> kSetMembers[] = {
    {"enable", &orva::WpadSettings::enable, orva::Presence::Optional, {""}, {"enable is not a boolean"}},
    {"url",
     &orva::WpadSettings::url,
     orva::Presence::Optional,
     {""},
     {"url is not a string"},
     orva::hasNoLineBreak,
     {"url holds a line break"}},
};

// Reads and checks a "set" request before anything is written.
orva::Outcome readWpadSetRequest(const Json::Value& params, orva::WpadSettings& out)
{
    if (orva::Outcome refused = orva::readIfname(params, kSetIfname, out.ifname))
        return refused;
    // The option is bound to the tag of the interface's first subnet, which
    // no interface name this long can have.
    if (out.ifname.size() >= DHCP_IFNAME_LEN)
        return orva::badRequest("interface name too long");
    // The name starts the fragment's tag.
    if (!orva::isDnsmasqIfname(out.ifname))
        return orva::badRequest("interface name cannot be used in a dnsmasq line");
    if (orva::Outcome refused = orva::readMembers(params, kSetMembers, out))
        return refused;
    if (!orva::isDnsmasqWpadUrl(out.url.value_or(std::string())))
        return orva::badRequest("url is not a WPAD address that dnsmasq can serve");
    return orva::readRevision(params, out.revision);
}

// {"ifname": "eth0"} -> {"enable": true, "url": "http://wpad.lan/wpad.dat"}
orva::Reply serveWpadGet(const Json::Value& params)
{
    std::string ifname;
    if (orva::Outcome refused = orva::readIfname(params, kGetIfname, ifname))
        return *refused;
    Json::Value reply(Json::objectValue);
    if (orva::Outcome failed = orva::readWpadSettings(ifname, reply))
        return *failed;
    return reply;
}

// {"ifname": "eth0", "enable": true, "url": "http://wpad.lan/wpad.dat"} -> null
orva::Outcome serveWpadSet(const Json::Value& params)
{
    orva::WpadSettings settings;
    if (orva::Outcome refused = readWpadSetRequest(params, settings))
        return refused;
    return orva::storeWpadSettings(settings);
}

} // namespace

void DHCPWpadGet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveWpadGet(request->GetParam("", Json::Value())); });
}

void DHCPWpadSet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveWpadSet(request->GetParam("", Json::Value())); });
}
