// File names and file formats of a subnet's .conf/.info pair. The reader
// lives in subnet_read.cpp, the writer in subnet_write.cpp; the PXE writer
// reuses the formats below.
#include "subnet_files.h"

#include "olibc.h"
#include "util/file_io.h"
#include "util/log.h"

#include <cstring>

namespace orva {

namespace {

std::string pairPath(const char* ifname, const char* tag, const char* suffix)
{
    std::string path = DHCPD_FILE_PREFIX;
    path += '-';
    path += ifname != nullptr ? ifname : "";
    path += '-';
    path += tag != nullptr ? tag : "";
    path += suffix;
    return path;
}

std::string optionLine(const std::string& tag, const char* option, const std::string& value)
{
    return "dhcp-option=tag:" + tag + "," + option + "," + value + "\n";
}

} // namespace

bool ensureConfDir()
{
    return OLIBCExec("/bin/mkdir", "-p", DHCPD_CONF_DIR, nullptr, nullptr) == 0;
}

// The parameter carries the name that the log macros use.
bool writePair(const char* kLogUnit, const std::string& ifname, const std::string& tag, bool enable,
               const std::string* confText)
{
    if (!ensureConfDir()) {
        LOG_ERROR("Failed to mkdir [%s]", DHCPD_CONF_DIR);
        return false;
    }
    // The .info goes first: a disabled write leaves the .conf as it was, and
    // an enabled one may fail at the .conf with the .info already saying
    // "yes".
    const std::string info = subnetInfoPath(ifname.c_str(), tag.c_str());
    if (!replaceFile(info.c_str(), formatEnableInfo(enable))) {
        LOG_ERROR("Failed to open file [%s].", info.c_str());
        return false;
    }
    if (confText == nullptr)
        return true;
    const std::string path = subnetConfPath(ifname.c_str(), tag.c_str());
    if (!replaceFile(path.c_str(), *confText)) {
        LOG_ERROR("Failed to open file [%s].", path.c_str());
        LOG_ERROR("Failed to set config file of dhcp server [%s].", ifname.c_str());
        return false;
    }
    return true;
}

std::string subnetConfPath(const char* ifname, const char* tag)
{
    return pairPath(ifname, tag, ".conf");
}

std::string subnetInfoPath(const char* ifname, const char* tag)
{
    return pairPath(ifname, tag, ".info");
}

std::string ordinaryTag(const char* ifname, int index)
{
    return std::string(ifname != nullptr ? ifname : "") + std::to_string(index);
}

std::string formatSubnetConf(const DHCP_SERVER_CONF& conf)
{
    const std::string tag = memberText(conf.szTag);
    const std::string domain = memberText(conf.szDomain);
    const std::string pdns = memberText(conf.szPDNS);
    const std::string sdns = memberText(conf.szSDNS);

    std::string text = "interface=" + memberText(conf.szIfName) + "\n";
    text += "dhcp-range=set:" + tag + "," + memberText(conf.szStartIP) + "," + memberText(conf.szEndIP) + "," +
            memberText(conf.szNetmask) + "," + std::to_string(conf.iLeaseTime) + "\n";
    text += optionLine(tag, "option:router", memberText(conf.szGateway));
    if (!domain.empty()) {
        text += optionLine(tag, "option:domain-search", domain);
        text += optionLine(tag, "option:domain-name", domain);
    }
    text += optionLine(tag, "option:dns-server", sdns.empty() ? pdns : pdns + "," + sdns);
    return text;
}

std::string formatEnableInfo(bool enable)
{
    return enable ? "enable=\"yes\"\n" : "enable=\"no\"\n";
}

bool infoSaysYes(const std::string& path)
{
    char value[DHCP_VALUE_LEN] = {};
    return OLIBCFileGetKeyValue(path.c_str(), "enable", value, sizeof(value), 0) >= 1 && strcmp(value, "yes") == 0;
}

} // namespace orva
