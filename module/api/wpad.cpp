// The "get" and "set" methods of ORVA.Core.Network.DHCPServer.WPAD: the proxy
// auto-discovery address (DHCP option 252) handed to the clients of an
// interface's first ordinary subnet.
#include "handlers.h"

#include "conf/boot_values.h"
#include "conf/dhcp_server_conf.h"
#include "olibc.h"
#include "orva_wireless_config.h"
#include "request_params.h"
#include "util/file_io.h"
#include "util/log.h"

#include <string>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

constexpr const char* kProxyOptionsInfo = "/etc/dhcpd/dhcpd-proxyserver-options.info";

std::string wpadInfoPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/wpad-") + ifname + ".info";
}

std::string wpadConfPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/wpad-") + ifname + ".conf";
}

// The option goes to the subnet tagged <ifname>0; switched off it is sent
// without a value.
std::string wpadFragment(const std::string& ifname, bool enable, const std::string& url)
{
    std::string line = "dhcp-option=tag:" + ifname;
    line += enable ? "0,252," + url : std::string("0,252");
    return line + "\n";
}

// The members of a "set" request; an absent switch or address is not stored.
struct WpadRequest {
    std::string ifname;
    bool hasEnable = false;
    bool enable = false;
    bool hasUrl = false;
    std::string url;
};

// Reads and checks a "set" request; false with the 4302 reply set, before
// anything is written.
bool readWpadSetRequest(const Json::Value& params, ORVA::APIResponse* response, WpadRequest& out)
{
    if (!orva::requireIfname(params, response, out.ifname))
        return false;
    if (!orva::isSafeIfname(out.ifname))
        return orva::refuseRequest(response, "bad interface name");
    // The option is bound to the tag of the interface's first subnet, which
    // no interface name this long can have.
    if (out.ifname.size() >= DHCP_IFNAME_LEN)
        return orva::refuseRequest(response, "interface name too long");
    // The name starts the fragment's tag.
    if (!orva::isDnsmasqIfname(out.ifname))
        return orva::refuseRequest(response, "interface name cannot be used in a dnsmasq line");
    const orva::MemberRead enable = orva::readBool(params, "enable", out.enable);
    if (enable == orva::MemberRead::WrongType)
        return orva::refuseRequest(response, "enable is not a boolean");
    const orva::MemberRead url = orva::readString(params, "url", out.url);
    if (url == orva::MemberRead::WrongType)
        return orva::refuseRequest(response, "url is not a string");
    out.hasEnable = enable == orva::MemberRead::Read;
    out.hasUrl = url == orva::MemberRead::Read;
    if (orva::hasLineBreak(out.url))
        return orva::refuseRequest(response, "url holds a line break");
    if (!orva::isDnsmasqWpadUrl(out.url))
        return orva::refuseRequest(response, "url is not a WPAD address that dnsmasq can serve");
    return true;
}

// Fills "enable" and "url" from a settings file; false when it cannot be read.
bool readWpadSettings(const char* path, Json::Value& reply)
{
    orvawireless::utils::ConfigNoSection settings;
    settings.SetName(path);
    if (settings.Read() < 0)
        return false;
    reply["enable"] = settings.GetKeyValue("enable") == "yes";
    reply["url"] = settings.GetKeyValue("url");
    return true;
}

} // namespace

// {"ifname": "eth0"} -> {"enable": true, "url": "http://wpad.lan/wpad.dat"}
static void serveWpadGet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    const Json::Value params = request->GetParam("", Json::Value());
    std::string ifname;
    if (!orva::requireIfname(params, response, ifname))
        return;
    if (!orva::isSafeIfname(ifname)) {
        orva::refuseRequest(response, "no ifname parameter");
        return;
    }
    Json::Value reply(Json::objectValue);
    reply["enable"] = false;
    reply["url"] = "";
    // The interface's own settings win; without them the system-wide proxy
    // options stand.
    const std::string infoPath = wpadInfoPath(ifname);
    if (OLIBCFileExist(infoPath.c_str()) != 0) {
        if (!readWpadSettings(infoPath.c_str(), reply)) {
            LOG_ERROR("Failed to read config [%s]", infoPath.c_str());
            orva::replyError(response, orva::kCodeOperationFailed, "Failed to read config for wpad-{if}.info");
            return;
        }
    } else if (OLIBCFileExist(kProxyOptionsInfo) != 0) {
        if (!readWpadSettings(kProxyOptionsInfo, reply)) {
            LOG_ERROR("Failed to read config [%s]", kProxyOptionsInfo);
            orva::replyError(response, orva::kCodeOperationFailed,
                             "Failed to read config dhcpd-proxyserver-options.info");
            return;
        }
    }
    response->SetSuccess(reply);
}

// {"ifname": "eth0", "enable": true, "url": "http://wpad.lan/wpad.dat"} -> null
static void serveWpadSet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    WpadRequest req;
    if (!readWpadSetRequest(request->GetParam("", Json::Value()), response, req))
        return;

    // Only the keys of the request are stored: the file holds exactly them.
    const std::string infoPath = wpadInfoPath(req.ifname);
    orvawireless::utils::ConfigNoSection settings;
    settings.SetName(infoPath);
    if (req.hasEnable)
        settings.AddKeyValue("enable", req.enable);
    if (req.hasUrl)
        settings.AddKeyValue("url", req.url);
    if (settings.Write() < 0) {
        LOG_ERROR("Failed to set file[%s]", infoPath.c_str());
        orva::replyError(response, orva::kCodeOperationFailed, "Failed to set file for wpad-option.info");
        return;
    }

    const std::string confPath = wpadConfPath(req.ifname);
    if (!orva::replaceFile(confPath.c_str(), wpadFragment(req.ifname, req.enable, req.url))) {
        LOG_ERROR("Cannot open file[%s]", confPath.c_str());
        orva::replyError(response, orva::kCodeOperationFailed, "Cannot open file for wpad-{if}.conf");
        return;
    }

    if (OLIBCExec(ORVA_NETWORK_SCRIPT, ORVA_RESTART_DHCP_ARG, nullptr, nullptr, nullptr) < 0) {
        LOG_ERROR("Failed to execute /etc/rc.network nat-restart-dhcp");
        orva::replyError(response, orva::kCodeOperationFailed, "Failed to execute /etc/rc.network nat-restart-dhcp");
        return;
    }
    response->SetSuccess(Json::Value());
}

void DHCPWpadGet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { serveWpadGet(request, response); });
}

void DHCPWpadSet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { serveWpadSet(request, response); });
}
