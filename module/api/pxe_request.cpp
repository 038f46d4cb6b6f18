#include "pxe_request.h"

#include "conf/activation.h"
#include "conf/boot_values.h"
#include "conf/dhcp_server_conf.h"
#include "conf/dnsmasq_values.h"
#include "conf/interfaces.h"
#include "request_params.h"
#include "request_reader.h"

#include <algorithm>

namespace orva {

namespace {

using Request = NetworkBootRequest;

constexpr Refusal kWrongIfname{"no interface name!", "WRONG interface name!"};
// Both may be left out: no interface to name, network boot off.
constexpr IfnamePolicy kIfname{false, true, kWrongIfname, false};

// The name as it came; takeIfname converts it.
struct Switch {
    std::string ifname;
    bool enable = false;
};

const MemberRule<Switch> kSwitchMembers[] = {
    {"ifname", &Switch::ifname, Presence::Optional, {""}, {"no ifname parameter"}},
    {"enable", &Switch::enable, Presence::Optional, {""}, {"enable is not a boolean"}},
};

// Each value becomes part of a dnsmasq line; the boot file may be left out.
const MemberRule<Request> kBootMembers[] = {
    {"startip",
     &Request::startip,
     Presence::Required,
     {"no startip parameter"},
     {"startip is not a string"},
     hasNoLineBreak,
     {"startip holds a line break"}},
    {"endip",
     &Request::endip,
     Presence::Required,
     {"no endip parameter"},
     {"endip is not a string"},
     hasNoLineBreak,
     {"endip holds a line break"}},
    {"netmask",
     &Request::netmask,
     Presence::Required,
     {"no netmask parameter"},
     {"netmask is not a string"},
     hasNoLineBreak,
     {"netmask holds a line break"}},
    {"gateway",
     &Request::gateway,
     Presence::Required,
     {"no gateway parameter"},
     {"gateway is not a string"},
     hasNoLineBreak,
     {"gateway holds a line break"}},
    {"dns",
     &Request::dns,
     Presence::Required,
     {"no dns parameter"},
     {"dns is not a string"},
     hasNoLineBreak,
     {"dns holds a line break"}},
    {"bootloader",
     &Request::bootloader,
     Presence::Optional,
     {""},
     {"bootloader is not a string"},
     hasNoLineBreak,
     {"bootloader holds a line break"}},
};

// One bad value in the fragment stops dnsmasq for every interface, and the
// DNS server goes into every ordinary subnet of the interface as well.
const ValueRule<Request> kBootValues[] = {
    {&Request::startip, isIPv4Text, {"startip is not an IPv4 address"}},
    {&Request::endip, isIPv4Text, {"endip is not an IPv4 address"}},
    {&Request::netmask, isIPv4Text, {"netmask is not an IPv4 address"}},
    {&Request::gateway, isIPv4Text, {"gateway is not an IPv4 address"}},
    {&Request::dns, isIPv4Text, {"dns is not an IPv4 address"}},
    {&Request::netmask, isNetmaskText, {"netmask is not a netmask"}},
};

bool clashesWithAccessPoint(const Request& req)
{
    const char* netmask = req.netmask.c_str();
    return isSameApSubnet(req.gateway.c_str(), netmask) != 0 || isSameApSubnet(req.startip.c_str(), netmask) != 0 ||
           isSameApSubnet(req.endip.c_str(), netmask) != 0;
}

Outcome checkBootSettings(const Request& req)
{
    if (Outcome refused = checkValues(req, kBootValues))
        return refused;
    if (!isRangeInOneSubnet(req.startip, req.endip, req.netmask))
        return badRequest("startip and endip are no range of one subnet");
    if (!isDnsmasqBootloader(req.bootloader))
        return badRequest("bootloader is not a boot file path that dnsmasq can serve");
    if (clashesWithAccessPoint(req))
        return badRequest("isSameApSubnet", "");
    if (req.ifname.empty())
        return refuse(kWrongIfname);
    // A longer name would be cut in the record, whose files are named after it.
    if (req.ifname.size() >= DHCP_IFNAME_LEN)
        return badRequest("interface name too long");
    // The name is the value of the fragment's "interface=" line.
    if (!isDnsmasqIfname(req.ifname))
        return badRequest("interface name cannot be used in a dnsmasq line");
    return std::nullopt;
}

bool isListed(const std::vector<std::string>& interfaces, const std::string& ifname)
{
    return std::find(interfaces.begin(), interfaces.end(), ifname) != interfaces.end();
}

// The request as the set has always read it.
Outcome readSwitchAndBoot(const Json::Value& params, const std::vector<std::string>& interfaces,
                          NetworkBootRequest& out)
{
    Switch requested;
    if (Outcome refused = readMembers(params, kSwitchMembers, requested))
        return refused;
    out.enable = requested.enable;
    if (Outcome refused = takeIfname(requested.ifname, kIfname, out.ifname))
        return refused;
    // Without a name network boot goes off everywhere.
    if (!out.enable)
        return out.ifname.empty() || isListed(interfaces, out.ifname) ? std::nullopt
                                                                      : Outcome(badRequest("ifname not exist"));
    if (Outcome refused = readMembers(params, kBootMembers, out))
        return refused;
    if (Outcome refused = checkBootSettings(out))
        return refused;
    // A fragment for another interface would be served where the PXE list
    // never shows it and switching network boot off never reaches it.
    if (!isListed(interfaces, out.ifname))
        return badRequest("ifname not exist");
    if (!isPXEIfType(out.ifname))
        return badRequest("interface cannot serve network boot");
    return std::nullopt;
}

} // namespace

Outcome readPxeSetRequest(const Json::Value& params, const std::vector<std::string>& interfaces,
                          NetworkBootRequest& out)
{
    if (Outcome refused = readSwitchAndBoot(params, interfaces, out))
        return refused;
    if (Outcome refused = readRevision(params, out.revision))
        return refused;
    // Without a name the set reaches every interface: no one revision is meant.
    if (out.revision && out.ifname.empty())
        return badRequest("revision needs ifname");
    return std::nullopt;
}

} // namespace orva
