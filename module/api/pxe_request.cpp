#include "pxe_request.h"

#include "conf/activation.h"
#include "conf/boot_values.h"
#include "conf/dhcp_server_conf.h"
#include "conf/dnsmasq_values.h"
#include "orva_network.h"
#include "request_params.h"
#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

bool refuseIfname(ORVA::APIResponse* response)
{
    LOG_ERROR("WRONG interface name!");
    replyError(response, kCodeBadRequest, "no interface name!");
    return false;
}

// A string member that becomes part of a dnsmasq line. An absent member
// reads as empty when allowed, since the boot file may be left out.
bool readLineValue(const Json::Value& params, const char* key, bool mayBeAbsent, ORVA::APIResponse* response,
                   std::string& out)
{
    out.clear();
    switch (readString(params, key, out)) {
    case MemberRead::Absent:
        return mayBeAbsent ? true : refuseRequest(response, std::string("no ") + key + " parameter");
    case MemberRead::WrongType:
        return refuseRequest(response, std::string(key) + " is not a string");
    case MemberRead::Read:
        break;
    }
    if (hasLineBreak(out))
        return refuseRequest(response, std::string(key) + " holds a line break");
    return true;
}

bool readBootSettings(const Json::Value& params, ORVA::APIResponse* response, PxeSetRequest& out)
{
    const struct {
        const char* key;
        std::string* value;
    } addresses[] = {
        {"startip", &out.startip}, {"endip", &out.endip}, {"netmask", &out.netmask},
        {"gateway", &out.gateway}, {"dns", &out.dns},
    };
    for (const auto& a : addresses) {
        if (!readLineValue(params, a.key, false, response, *a.value))
            return false;
    }
    if (!readLineValue(params, "bootloader", true, response, out.bootloader))
        return false;

    // One bad value in the fragment stops dnsmasq for every interface, and the
    // DNS server goes into every ordinary subnet of the interface as well.
    for (const auto& a : addresses) {
        if (!isIPv4Text(*a.value))
            return refuseRequest(response, std::string(a.key) + " is not an IPv4 address");
    }
    if (!isNetmaskText(out.netmask))
        return refuseRequest(response, "netmask is not a netmask");
    if (!isRangeInOneSubnet(out.startip, out.endip, out.netmask))
        return refuseRequest(response, "startip and endip are no range of one subnet");
    if (!isDnsmasqBootloader(out.bootloader))
        return refuseRequest(response, "bootloader is not a boot file path that dnsmasq can serve");
    return true;
}

bool clashesWithAccessPoint(const PxeSetRequest& req)
{
    const char* netmask = req.netmask.c_str();
    return isSameApSubnet(req.gateway.c_str(), netmask) != 0 || isSameApSubnet(req.startip.c_str(), netmask) != 0 ||
           isSameApSubnet(req.endip.c_str(), netmask) != 0;
}

} // namespace

bool readPxeSetRequest(const Json::Value& params, ORVA::APIResponse* response, PxeSetRequest& out)
{
    // Both may be left out: no interface to name, network boot off.
    std::string requested;
    if (readString(params, "ifname", requested) == MemberRead::WrongType)
        return refuseRequest(response, "no ifname parameter");
    if (readBool(params, "enable", out.enable) == MemberRead::WrongType)
        return refuseRequest(response, "enable is not a boolean");

    out.ifname = orva::network::NetworkHandler::ConvertVlanIfname(requested);
    if (!isSafeIfname(out.ifname))
        return refuseIfname(response);
    if (!out.enable)
        return true;

    if (!readBootSettings(params, response, out))
        return false;
    if (clashesWithAccessPoint(out)) {
        replyError(response, kCodeBadRequest, "isSameApSubnet");
        return false;
    }
    if (out.ifname.empty())
        return refuseIfname(response);
    // A longer name would be cut in the record, whose files are named after it.
    if (out.ifname.size() >= DHCP_IFNAME_LEN)
        return refuseRequest(response, "interface name too long");
    // The name is the value of the fragment's "interface=" line.
    if (!isDnsmasqIfname(out.ifname))
        return refuseRequest(response, "interface name cannot be used in a dnsmasq line");
    return true;
}

} // namespace orva
