// Checks of the values that a reservation puts into a host line. dnsmasq reads
// each comma-separated item of a dhcp-host line by its look (a colon makes a
// hardware address, digits a lease time, "ignore" a switch, ...), and it
// refuses to start on an item that it cannot read: so every value must be one
// that dnsmasq reads back as the same thing in its place.
#ifndef ORVA_CONF_STATIC_HOST_VALUES_H
#define ORVA_CONF_STATIC_HOST_VALUES_H

#include <string>

namespace orva {

// A line break, an embedded NUL, or one of the characters at which host lines
// are split ("," and "=").
bool breaksHostLine(const std::string& text);

// Six pairs of hex digits joined by ":" (either case), as dnsmasq writes MAC
// addresses in its lease file.
bool isMacAddressText(const std::string& text);
// Five or seven colon-separated hex bytes: a MAC address typed a byte short
// or long.
bool isMacTypoText(const std::string& text);
// Two or more pairs of hex digits joined by ":" (either case): the client
// identifier (DUID) as dnsmasq writes it in its lease file. A text without a
// colon would be taken for the identifier's bytes themselves.
bool isHexClientIdText(const std::string& text);

// Dotted-quad IPv4 text as inet_pton reads it (no leading zeros).
bool isHostLineIPv4(const std::string& text);
// IPv6 text as inet_pton reads it (no zone, no prefix length).
bool isHostLineIPv6(const std::string& text);

// A host name that dnsmasq takes as the reservation's name: dot-separated
// labels of letters, digits, "-" and "_", each 1 to 63 characters, at most 253
// in all, starting with a letter or digit; and not a text that dnsmasq reads
// as something else (a lease time such as "600" or "12h", "infinite",
// "ignore", an IPv4 address).
bool isHostLineHostname(const std::string& text);

} // namespace orva

#endif
