/*
 * Asks the platform for an interface's addresses as text and splits it at whitespace into records.
 */
#include "interface_addresses.h"

#include "dnsmasq_values.h"
#include "olibc.h"

#include <cstdlib>
#include <sstream>

namespace orva {

namespace {

// Room for every address that one interface plausibly carries.
constexpr size_t kAddressTextCap = 8192;

InterfaceAddress readAddress(const std::string& word)
{
    InterfaceAddress a;
    a.text = word;
    const size_t slash = word.find('/');
    const std::string address = word.substr(0, slash);
    a.prefix = slash == std::string::npos ? -1 : atoi(word.c_str() + slash + 1);
    a.ipv4 = parseIPv4(address, a.address);
    if (a.prefix < 0)
        a.prefix = a.ipv4 ? 32 : 128;
    return a;
}

} // namespace

std::vector<InterfaceAddress> interfaceAddresses(const std::string& ifname)
{
    std::vector<InterfaceAddress> out;
    std::string buf(kAddressTextCap, '\0');
    if (OLIBNetGetInterfaceAddrs(ifname.c_str(), &buf[0], buf.size()) <= 0)
        return out;
    // c_str() ends the text at the first NUL, so the unused rest of the buffer does not become a
    // word.
    std::istringstream words(buf.c_str());
    for (std::string word; words >> word;)
        out.push_back(readAddress(word));
    return out;
}

} // namespace orva
