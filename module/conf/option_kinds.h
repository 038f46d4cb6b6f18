// The DHCP options that an interface or one of its subnets may send beyond
// what the server settings send, declared once: each known option's number,
// dnsmasq's name for it, the type of its value, and the setting that owns
// it when another setting writes it already. From this one table are
// driven the request's check, the fragment line and its reader, the get
// reply, the OpenAPI schema and the page's option picker (describe).
//
// Values in requests and replies, by type:
//   addresses  ["10.0.0.1", "10.0.0.2"]           (IPv4, at least one)
//   address    "10.0.0.1"
//   text       "pool.example"                      (printable ASCII, no quote or backslash)
//   number     1400                                (bounded by the option's size)
//   boolean    true
//   hex        "01:02:ab"                          (bytes; also every option number the table lacks)
//   domains    ["lan", "corp.example"]
//   routes     [{"network": "10.9.0.0/16", "gateway": "10.213.0.1"}]
#ifndef ORVA_CONF_OPTION_KINDS_H
#define ORVA_CONF_OPTION_KINDS_H

#include <json/json.h>

#include <optional>
#include <string>
#include <vector>

namespace orva {

enum class OptionType { Addresses, Address, Text, Number, Boolean, Hex, Domains, Routes };

struct OptionKind {
    int number;
    const char* name; // dnsmasq's name ("ntp-server"); the reply's "option"
    OptionType type;
    // The setting that writes this option already ("gateway"): such an
    // option is refused here, with words that name it. "" when free.
    const char* owner;
    long long minimum = 0; // Number: the bounds (the option's size)
    long long maximum = 0;
    const char* label = "";
    const char* help = "";
};

// Every known option, in number order.
const std::vector<OptionKind>& optionKinds();

// The kind of an option number; for a free number that the table lacks a
// kind of type hex named by its number. nullptr outside 1..254.
const OptionKind* optionKindOf(int number);
// The kind that dnsmasq's name stands for; nullptr for an unknown name.
const OptionKind* optionKindNamed(const std::string& name);

const char* optionTypeName(OptionType type);

// Why value does not fit the kind: the words after the member's name
// ("is not an IPv4 address", "[1] is not ..."); nullopt when it fits.
std::optional<std::string> optionValueProblem(const OptionKind& kind, const Json::Value& value);

// The value as dnsmasq's dhcp-option line takes it after the option number
// (a value that optionValueProblem accepts), and back: nullopt when text is
// not a value of the type.
std::string optionValueText(const OptionKind& kind, const Json::Value& value);
std::optional<Json::Value> optionValueOfText(const OptionKind& kind, const std::string& text);

// {"options": [{"number", "name", "type", "owner"?, "label", "help",
//   "minimum"?, "maximum"?}], "types": [...]}: the table for OpenAPI and the page.
Json::Value describeOptionKinds();

} // namespace orva

#endif
