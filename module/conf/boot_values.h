// Checks of the network-boot and WPAD values that become parts of dnsmasq
// lines. dnsmasq refuses a whole configuration for one bad line, and takes
// some texts in a sense other than the one meant (a comma starts another
// field, a blank before "#" starts a comment, double quotes are taken away),
// so these values are held to a form that dnsmasq reads back as given.
#ifndef ORVA_CONF_BOOT_VALUES_H
#define ORVA_CONF_BOOT_VALUES_H

#include <string>

namespace orva {

// dnsmasq reads at most this many characters of one configuration line.
constexpr size_t kDnsmasqMaxLine = 1024;
// A DHCP option carries at most 255 bytes of value.
constexpr size_t kDhcpOptionMaxLen = 255;

// An interface name that can stand in "interface=" and in a "tag:" of a
// fragment as it is: not empty, no "/", no ",", no double quote, no white
// space (a blank before "#" would cut the line) and no control character.
bool isDnsmasqIfname(const std::string& ifname);

// A boot file for "dhcp-boot=tag:pxe,<file>": empty (no boot lines), or one
// path without commas, double quotes, white space or control characters, not
// taken by dnsmasq for a tag ("tag:", "net:") and short enough for the line.
bool isDnsmasqBootloader(const std::string& bootloader);

// A WPAD address for "dhcp-option=tag:<if>0,252,<url>": empty, or a URL
// "scheme://..." of at most 255 bytes without double quotes, white space or
// control characters. The scheme keeps dnsmasq from taking the value for an
// address, a number or hex bytes.
bool isDnsmasqWpadUrl(const std::string& url);

} // namespace orva

#endif
