#include "boot_values.h"

#include <cstring>

namespace orva {

namespace {

// Bytes that dnsmasq's line reader keeps as they are: no control character,
// no blank (which would end the value before a "#"), no double quote (which
// dnsmasq takes away or refuses when unmatched).
bool isPlainText(const std::string& text)
{
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f || c == '"')
            return false;
    }
    return true;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

bool isSchemeChar(char c, bool first)
{
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

} // namespace

bool isDnsmasqIfname(const std::string& ifname)
{
    return !ifname.empty() && isPlainText(ifname) && ifname.find_first_of("/,") == std::string::npos;
}

bool isDnsmasqBootloader(const std::string& bootloader)
{
    static const size_t kLinePrefix = strlen("dhcp-boot=tag:pxe,");
    if (bootloader.empty())
        return true;
    return bootloader.size() <= kDnsmasqMaxLine - kLinePrefix && isPlainText(bootloader) &&
           bootloader.find(',') == std::string::npos && !startsWith(bootloader, "tag:") &&
           !startsWith(bootloader, "net:");
}

bool isDnsmasqWpadUrl(const std::string& url)
{
    if (url.empty())
        return true;
    if (url.size() > kDhcpOptionMaxLen || !isPlainText(url))
        return false;
    const size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0 || sep + 3 == url.size())
        return false;
    for (size_t i = 0; i < sep; ++i) {
        if (!isSchemeChar(url[i], i == 0))
            return false;
    }
    return true;
}

} // namespace orva
