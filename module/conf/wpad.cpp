#include "wpad.h"

#include "config_lock.h"
#include "revision.h"
#include "dhcp_server_conf.h"
#include "network_restart.h"
#include "olibc.h"
#include "orva_wireless_config.h"
#include "util/file_io.h"
#include "util/log.h"

#include <unistd.h>

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

// The option goes to the subnet tagged <ifname>0; switched off it is sent
// without a value.
std::string wpadFragment(const std::string& ifname, bool enable, const std::string& url)
{
    std::string line = "dhcp-option=tag:" + ifname;
    line += enable ? "0,252," + url : std::string("0,252");
    return line + "\n";
}

// Fills "enable" and "url" from a settings file; false when it cannot be read.
bool readSettingsFile(const char* path, Json::Value& reply)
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

std::string wpadInfoPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/wpad-") + ifname + ".info";
}

std::string wpadConfPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/wpad-") + ifname + ".conf";
}

Outcome readWpadSettings(const std::string& ifname, Json::Value& reply)
{
    reply["enable"] = false;
    reply["url"] = "";
    // The interface's own settings win; without them the system-wide proxy
    // options stand.
    const std::string infoPath = wpadInfoPath(ifname);
    if (OLIBCFileExist(infoPath.c_str()) != 0) {
        if (!readSettingsFile(infoPath.c_str(), reply)) {
            LOG_ERROR("Failed to read config [%s]", infoPath.c_str());
            return operationFailed("Failed to read config for wpad-{if}.info");
        }
    } else if (OLIBCFileExist(kProxyOptionsInfo) != 0) {
        if (!readSettingsFile(kProxyOptionsInfo, reply)) {
            LOG_ERROR("Failed to read config [%s]", kProxyOptionsInfo);
            return operationFailed("Failed to read config dhcpd-proxyserver-options.info");
        }
    }
    return std::nullopt;
}

Outcome storeWpadSettings(const WpadSettings& settings)
{
    const ConfigLock lock;
    if (!lock.held())
        return configLockFailure();
    if (Outcome stale = checkRevision(Revised::Wpad, settings.ifname, settings.revision))
        return stale;
    // Only the keys of the request are stored: the file holds exactly them,
    // as the platform's settings class writes it. It writes to a scratch copy
    // whose content the change carries.
    const std::string infoPath = wpadInfoPath(settings.ifname);
    const std::string scratch = DHCPD_CONF_DIR "/.orva-tmp-wpad-" + std::to_string(getpid());
    orvawireless::utils::ConfigNoSection file;
    file.SetName(scratch);
    if (settings.enable)
        file.AddKeyValue("enable", *settings.enable);
    if (settings.url)
        file.AddKeyValue("url", *settings.url);
    const std::optional<std::string> info = file.Write() < 0 ? std::nullopt : readConfFile(scratch);
    const std::string scratchReal = resolvePath(scratch.c_str());
    if (!scratchReal.empty())
        unlink(scratchReal.c_str());
    if (!info) {
        LOG_ERROR("Failed to set file[%s]", infoPath.c_str());
        return operationFailed("Failed to set file for wpad-option.info");
    }

    ConfChange change;
    change.write(infoPath, *info);
    const std::string confPath = wpadConfPath(settings.ifname);
    change.write(confPath, wpadFragment(settings.ifname, settings.enable.value_or(false),
                                        settings.url.value_or(std::string())));
    return commitAndRestart(change, [&](const std::string& path) {
        if (path == infoPath) {
            LOG_ERROR("Failed to set file[%s]", infoPath.c_str());
            return operationFailed("Failed to set file for wpad-option.info");
        }
        LOG_ERROR("Cannot open file[%s]", path.c_str());
        return operationFailed("Cannot open file for wpad-{if}.conf");
    });
}

} // namespace orva
