#include "switched_off.h"

#include "conf_change.h"
#include "dhcp_server_conf.h"

#include <sstream>

namespace orva {

namespace {

constexpr const char* kSubnetKey = "subnet=\"";
constexpr const char* kPxeLine = "pxe=\"yes\"";

// "a,b,c" into the range; false for any other shape.
bool parseRange(const std::string& text, SwitchedOffRange& range)
{
    const size_t first = text.find(',');
    const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos || text.find(',', second + 1) != std::string::npos)
        return false;
    range.startip = text.substr(0, first);
    range.endip = text.substr(first + 1, second - first - 1);
    range.netmask = text.substr(second + 1);
    return true;
}

} // namespace

std::string switchedOffPath(const std::string& ifname)
{
    return std::string(DHCPD_FILE_PREFIX "-") + ifname + ".switched-off";
}

std::string formatSwitchedOff(const SwitchedOffRecord& record)
{
    std::string text;
    for (const SwitchedOffRange& r : record.subnets)
        text += kSubnetKey + r.startip + "," + r.endip + "," + r.netmask + "\"\n";
    if (record.pxe)
        text += std::string(kPxeLine) + "\n";
    return text;
}

std::optional<SwitchedOffRecord> loadSwitchedOff(const std::string& ifname)
{
    const std::optional<std::string> text = readConfFile(switchedOffPath(ifname));
    if (!text)
        return std::nullopt;
    SwitchedOffRecord record;
    std::istringstream lines(*text);
    const std::string subnetKey = kSubnetKey;
    for (std::string line; std::getline(lines, line);) {
        SwitchedOffRange range;
        if (line == kPxeLine)
            record.pxe = true;
        else if (line.size() > subnetKey.size() && line.compare(0, subnetKey.size(), subnetKey) == 0 &&
                 line.back() == '"' &&
                 parseRange(line.substr(subnetKey.size(), line.size() - subnetKey.size() - 1), range))
            record.subnets.push_back(range);
    }
    return record;
}

} // namespace orva
