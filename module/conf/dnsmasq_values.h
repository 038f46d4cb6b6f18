// Checks of values that become parts of dnsmasq lines. A fragment that
// dnsmasq refuses stops the whole DHCP service at its next restart, so every
// such value is checked before anything is written.
#ifndef ORVA_CONF_DNSMASQ_VALUES_H
#define ORVA_CONF_DNSMASQ_VALUES_H

#include <cstdint>
#include <string>

namespace orva {

// Dotted-quad IPv4 text as dnsmasq reads it, into a host-order number.
bool parseIPv4(const std::string& text, uint32_t& out);
// IPv4 text of a netmask (as isNetmaskText), into a host-order number.
bool parseNetmask(const std::string& text, uint32_t& out);

// Dotted-quad IPv4 text, four decimal parts 0-255, nothing else.
bool isIPv4Text(const std::string& text);
// IPv4 text whose one bits are contiguous from the top (0.0.0.0 excluded).
bool isNetmaskText(const std::string& text);
// Both ends IPv4, the netmask valid, both ends in one subnet of it and
// start not above end.
bool isRangeInOneSubnet(const std::string& start, const std::string& end, const std::string& netmask);
// A domain that dnsmasq takes for domain-search and domain-name: dot-separated
// labels of letters, digits, "-" and "_", each 1 to 63 characters, at most
// 253 characters in all.
bool isDnsmasqDomain(const std::string& text);
// A lease time in minutes whose seconds are not negative and fit the stored
// signed 32-bit number.
bool isStorableLeaseMinutes(int64_t minutes);

} // namespace orva

#endif
