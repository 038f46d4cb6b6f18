// The known DHCP options and their value types (see option_kinds.h).
#include "option_kinds.h"

#include "dnsmasq_values.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace orva {

namespace {

// Owner of the options that the service fills in by itself. A non-empty owner, this one or a
// setting's name, makes readOptionEntries refuse the option and tell the user who sets it.
constexpr const char* kService = "the DHCP service itself";
constexpr long long kU8 = 255;
constexpr long long kU16 = 65535;
constexpr long long kU32 = 4294967295LL;

using T = OptionType;

// clang-format off
const std::vector<OptionKind> kKinds = {
    {1, "netmask", T::Address, "subnetData netmask"},
    {2, "time-offset", T::Number, "", -2147483648LL, 2147483647LL, "Time offset", "Seconds east of UTC."},
    {3, "router", T::Addresses, "subnetData gateway"},
    {6, "dns-server", T::Addresses, "pdns and sdns"},
    {7, "log-server", T::Addresses, "", 0, 0, "Log servers", "Syslog servers."},
    {9, "lpr-server", T::Addresses, "", 0, 0, "Printer servers", "LPR print servers."},
    {12, "hostname", T::Text, "the reservations' hostname"},
    {13, "boot-file-size", T::Number, "", 0, kU16, "Boot file size", "In blocks of 512 bytes."},
    {15, "domain-name", T::Text, "domain"},
    {16, "swap-server", T::Address, "", 0, 0, "Swap server", ""},
    {17, "root-path", T::Text, "", 0, 0, "Root path", "The client's root disk, for diskless clients."},
    {18, "extension-path", T::Text, "", 0, 0, "Extensions path", ""},
    {19, "ip-forward-enable", T::Boolean, "", 0, 0, "IP forwarding", "Whether the client forwards packets."},
    {20, "non-local-source-routing", T::Boolean, "", 0, 0, "Non-local source routing", ""},
    {22, "max-datagram-reassembly", T::Number, "", 576, kU16, "Largest datagram to reassemble", "Bytes."},
    {23, "default-ttl", T::Number, "", 1, kU8, "Default IP TTL", ""},
    {26, "mtu", T::Number, "", 68, kU16, "Interface MTU", "The MTU the client sets on its interface, in bytes."},
    {27, "all-subnets-local", T::Boolean, "", 0, 0, "All subnets are local", ""},
    {28, "broadcast", T::Address, "subnetData netmask"},
    {31, "router-discovery", T::Boolean, "", 0, 0, "Router discovery", ""},
    {32, "router-solicitation", T::Address, "", 0, 0, "Router solicitation address", ""},
    {34, "trailer-encapsulation", T::Boolean, "", 0, 0, "Trailer encapsulation", ""},
    {35, "arp-timeout", T::Number, "", 0, kU32, "ARP cache timeout", "Seconds."},
    {36, "ethernet-encap", T::Boolean, "", 0, 0, "IEEE 802.3 encapsulation", ""},
    {37, "tcp-ttl", T::Number, "", 1, kU8, "TCP default TTL", ""},
    {38, "tcp-keepalive", T::Number, "", 0, kU32, "TCP keepalive interval", "Seconds."},
    {40, "nis-domain", T::Text, "", 0, 0, "NIS domain", ""},
    {41, "nis-server", T::Addresses, "", 0, 0, "NIS servers", ""},
    {42, "ntp-server", T::Addresses, "", 0, 0, "NTP servers", "Time servers the client synchronises with."},
    {44, "netbios-ns", T::Addresses, "", 0, 0, "WINS servers", "NetBIOS name servers."},
    {45, "netbios-dd", T::Addresses, "", 0, 0, "NetBIOS datagram distributors", ""},
    {46, "netbios-nodetype", T::Number, "", 1, 8, "NetBIOS node type", "1 B-node, 2 P-node, 4 M-node, 8 H-node."},
    {47, "netbios-scope", T::Text, "", 0, 0, "NetBIOS scope", ""},
    {48, "x-windows-fs", T::Addresses, "", 0, 0, "X Window font servers", ""},
    {49, "x-windows-dm", T::Addresses, "", 0, 0, "X Window display managers", ""},
    {50, "requested-address", T::Address, kService},
    {51, "lease-time", T::Number, "leasetime"},
    {52, "option-overload", T::Number, kService},
    {53, "message-type", T::Number, kService},
    {54, "server-identifier", T::Address, kService},
    {55, "parameter-request", T::Hex, kService},
    {57, "max-message-size", T::Number, kService},
    {58, "T1", T::Number, "leasetime"},
    {59, "T2", T::Number, "leasetime"},
    {60, "vendor-class", T::Text, kService},
    {61, "client-id", T::Hex, kService},
    {64, "nis+-domain", T::Text, "", 0, 0, "NIS+ domain", ""},
    {65, "nis+-server", T::Addresses, "", 0, 0, "NIS+ servers", ""},
    {66, "tftp-server", T::Text, "", 0, 0, "TFTP server name",
     "The TFTP server by name or address, for phones and boot clients that ask for it."},
    {67, "bootfile-name", T::Text, "the network boot bootloader and the NetworkBoot boot files"},
    {68, "mobile-ip-home", T::Addresses, "", 0, 0, "Mobile IP home agents", ""},
    {69, "smtp-server", T::Addresses, "", 0, 0, "SMTP servers", ""},
    {70, "pop3-server", T::Addresses, "", 0, 0, "POP3 servers", ""},
    {71, "nntp-server", T::Addresses, "", 0, 0, "NNTP servers", ""},
    {74, "irc-server", T::Addresses, "", 0, 0, "IRC servers", ""},
    {77, "user-class", T::Text, kService},
    {82, "agent-id", T::Hex, kService},
    {93, "client-arch", T::Number, kService},
    {94, "client-interface-id", T::Hex, kService},
    {97, "client-machine-id", T::Hex, kService},
    {100, "posix-timezone", T::Text, "", 0, 0, "Time zone (POSIX)", "A POSIX TZ string, e.g. CET-1CEST,M3.5.0,M10.5.0/3."},
    {101, "tzdb-timezone", T::Text, "", 0, 0, "Time zone", "A time zone database name, e.g. Europe/Berlin."},
    {108, "ipv6-only", T::Number, "", 300, kU32, "IPv6-only preferred", "Seconds a capable client goes without IPv4."},
    {114, "captive-portal", T::Text, "", 0, 0, "Captive portal", "The URL of the network's captive portal API."},
    {119, "domain-search", T::Domains, "", 0, 0, "Domain search list",
     "Replaces the search list that the domain setting sends."},
    {120, "sip-server", T::Addresses, "", 0, 0, "SIP servers", ""},
    {121, "classless-static-route", T::Routes, "", 0, 0, "Static routes",
     "Routes the client adds; a client that receives them ignores the gateway, so include a default route "
     "(0.0.0.0/0) when it needs one."},
    {150, "tftp-server-address", T::Addresses, "", 0, 0, "TFTP server addresses", "For phones that ask for option 150."},
    {249, "ms-classless-static-route", T::Routes, "", 0, 0, "Static routes (older Windows)",
     "The same routes for Windows clients before Windows 7, which ask for option 249 instead of 121."},
    {252, "wpad", T::Text, "the WPAD url"},
};
// clang-format on

// Kinds for the free numbers that the table lacks: hex bytes named by number.
const std::array<OptionKind, 256>& numberedKinds()
{
    // Built once on first use and constant afterwards, so the pointers that optionKindOf hands out
    // stay valid.
    static const std::array<OptionKind, 256> kinds = [] {
        std::array<OptionKind, 256> out{};
        // The index is the option number. Rows are made for numbers of the table too, but
        // optionKindOf searches the table first and does not reach them.
        for (int n = 0; n < 256; ++n)
            out[static_cast<size_t>(n)] = OptionKind{n, "", T::Hex, n == 0 ? kService : ""};
        return out;
    }();
    return kinds;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Colon-separated bytes of two hex digits, 1 to 255 of them.
bool isHexBytes(const std::string& s)
{
    // n bytes take 3n - 1 characters: "01" has 2, "01:02" has 5, and 255 bytes have 764. A valid
    // length therefore leaves 2 when divided by 3, which also rules out a colon at the end.
    if (s.size() < 2 || s.size() > 255 * 3 - 1 || s.size() % 3 != 2)
        return false;
    // In "01:02" the index 2 is the colon's place; the other places must hold hex digits.
    for (size_t i = 0; i < s.size(); ++i)
        if (i % 3 == 2 ? s[i] != ':' : !isHexDigit(s[i]))
            return false;
    return true;
}

// Text that stands in the line between double quotes: printable ASCII
// without the quote, the backslash (dnsmasq's escape) or "#".
bool isOptionText(const std::string& s)
{
    // 255 is the most that the one-byte length field of a DHCP option can express.
    if (s.empty() || s.size() > 255)
        return false;
    // A byte outside ASCII is refused whether char is signed (it is negative, below 0x20) or
    // unsigned (it is above 0x7e).
    for (const char c : s)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\' || c == '#')
            return false;
    return true;
}

// "10.9.0.0/16" with no host bits set.
bool isRouteNetwork(const std::string& s)
{
    const size_t slash = s.find('/');
    if (slash == std::string::npos || slash + 1 >= s.size() || s.size() - slash > 3)
        return false;
    uint32_t address = 0;
    if (!parseIPv4(s.substr(0, slash), address))
        return false;
    int prefix = 0;
    for (size_t i = slash + 1; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        prefix = prefix * 10 + (s[i] - '0');
    }
    // Two digits may not start with a zero: "/08" and "/00" are refused, while "/0" passes for the
    // default route.
    if (prefix > 32 || (s.size() - slash == 3 && s[slash + 1] == '0'))
        return false;
    const uint32_t hostBits = prefix == 32 ? 0 : (prefix == 0 ? 0xffffffffU : (0xffffffffU >> prefix));
    return (address & hostBits) == 0;
}

// Checks the list as a whole first, then each element with good. Words about one element start
// with its index, "[1] is not ...", which readOptionEntries recognises and joins to the member
// path.
std::optional<std::string> stringListProblem(const Json::Value& value, bool (*good)(const std::string&),
                                             const char* what, size_t most)
{
    if (!value.isArray() || value.empty())
        return std::string("is not a list of ") + what;
    if (value.size() > most)
        return "holds more than " + std::to_string(most) + " entries";
    for (Json::ArrayIndex i = 0; i < value.size(); ++i)
        if (!value[i].isString() || !good(value[i].asString()))
            return "[" + std::to_string(i) + "] is not " + what;
    return std::nullopt;
}

// Keeps empty parts: "a,,b" gives three and an empty text gives one. The value check that follows
// in optionValueOfText then gets to see and refuse them.
std::vector<std::string> splitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // For the last part comma is npos, and npos - start is still at least the length of the
        // rest, so substr takes all of it.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

Json::Value stringArray(const std::vector<std::string>& parts)
{
    Json::Value list(Json::arrayValue);
    for (const std::string& p : parts)
        list.append(p);
    return list;
}

bool isAddress(const std::string& s)
{
    return isIPv4Text(s);
}

} // namespace

const std::vector<OptionKind>& optionKinds()
{
    return kKinds;
}

const OptionKind* optionKindOf(int number)
{
    // 0 and 255 are the pad and end markers of the DHCP option field and carry no value. The test
    // also guards the array index below.
    if (number < 1 || number > 254)
        return nullptr;
    // The table wins; only a number it lacks falls through to the nameless hex kind. For 1 to 254
    // the result is therefore not null, and 200 for example is taken as hex bytes.
    for (const OptionKind& k : kKinds)
        if (k.number == number)
            return &k;
    return &numberedKinds()[static_cast<size_t>(number)];
}

const OptionKind* optionKindNamed(const std::string& name)
{
    // An exact match with case, so "mtu" is found and "MTU" is not. The nameless kinds are not
    // searched and can only be given by number.
    for (const OptionKind& k : kKinds)
        if (name == k.name)
            return &k;
    return nullptr;
}

const char* optionTypeName(OptionType type)
{
    // There is no default, so a compiler that checks enum switches can point here when a type is
    // added. The last type leaves the switch to reach the return that ends the function.
    switch (type) {
    case T::Addresses:
        return "addresses";
    case T::Address:
        return "address";
    case T::Text:
        return "text";
    case T::Number:
        return "number";
    case T::Boolean:
        return "boolean";
    case T::Hex:
        return "hex";
    case T::Domains:
        return "domains";
    case T::Routes:
        break;
    }
    return "routes";
}

// Returns words that complete a sentence after the member's path, or nothing when the value fits.
// It looks at type and range only; the owner is the caller's matter. Both directions, request and
// stored text, rely on this one check.
std::optional<std::string> optionValueProblem(const OptionKind& kind, const Json::Value& value)
{
    switch (kind.type) {
    case T::Addresses:
        // 63 addresses of 4 bytes make 252, which still fits the 255 bytes of one option; 64 would
        // make 256.
        return stringListProblem(value, isAddress, "an IPv4 address", 63);
    case T::Address:
        if (value.isString() && isIPv4Text(value.asString()))
            return std::nullopt;
        return std::string("is not an IPv4 address");
    case T::Text:
        if (value.isString() && isOptionText(value.asString()))
            return std::nullopt;
        return std::string("is not a text of 1 to 255 printable characters without \", \\ or #");
    case T::Number:
        if (!value.isIntegral() || value.isBool())
            return std::string("is not an integer");
        // Both bounds are allowed values: for "mtu" 68 passes and 67 "is below 68".
        if (value.asLargestInt() < kind.minimum)
            return "is below " + std::to_string(kind.minimum);
        if (value.asLargestInt() > kind.maximum)
            return "is above " + std::to_string(kind.maximum);
        return std::nullopt;
    case T::Boolean:
        if (value.isBool())
            return std::nullopt;
        return std::string("is not a boolean");
    case T::Hex:
        if (value.isString() && isHexBytes(value.asString()))
            return std::nullopt;
        return std::string("is not hex bytes (\"01:02:ab\")");
    case T::Domains:
        return stringListProblem(value, isDnsmasqDomain, "a domain", 32);
    case T::Routes:
        break;
    }
    if (!value.isArray() || value.empty())
        return std::string("is not a list of routes");
    // A route takes up to 9 bytes in the option: the prefix length, 4 for the network and 4 for
    // the gateway. 28 of them make 252 bytes, 29 could make 261.
    if (value.size() > 28)
        return std::string("holds more than 28 entries");
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        const Json::Value& r = value[i];
        const std::string at = "[" + std::to_string(i) + "]";
        // The object test comes first because looking up a member in a string or number is an
        // error in JsonCpp. A missing member reads as null and fails isString.
        if (!r.isObject() || !r["network"].isString() || !isRouteNetwork(r["network"].asString()))
            return at + ".network is not a network (\"10.9.0.0/16\")";
        if (!r["gateway"].isString() || !isIPv4Text(r["gateway"].asString()))
            return at + ".gateway is not an IPv4 address";
    }
    return std::nullopt;
}

// Writes the value as it stands in a dnsmasq line, and optionValueOfText reads it back. The value
// must have passed optionValueProblem for the same kind, since the conversions here check nothing.
std::string optionValueText(const OptionKind& kind, const Json::Value& value)
{
    std::string text;
    switch (kind.type) {
    case T::Addresses:
    case T::Domains:
        for (const Json::Value& e : value)
            text += (text.empty() ? "" : ",") + e.asString();
        return text;
    case T::Address:
        return value.asString();
    case T::Text:
        // The quotes keep a text with commas in one piece, as in the time zone
        // "CET-1CEST,M3.5.0,M10.5.0/3"; dnsmasq would otherwise split it into several values.
        return "\"" + value.asString() + "\"";
    case T::Number:
        return std::to_string(value.asLargestInt());
    case T::Boolean:
        return value.asBool() ? "1" : "0";
    case T::Hex:
        // dnsmasq reads one byte without a colon as a number or as text.
        if (value.asString().size() == 2)
            return std::to_string(std::strtoul(value.asString().c_str(), nullptr, 16));
        return value.asString();
    case T::Routes:
        break;
    }
    for (const Json::Value& r : value)
        text += (text.empty() ? "" : ",") + r["network"].asString() + "," + r["gateway"].asString();
    return text;
}

// Each case only undoes the writing and may let a bad value through; the check after the switch
// decides with the rules that a request has to meet.
std::optional<Json::Value> optionValueOfText(const OptionKind& kind, const std::string& text)
{
    Json::Value value;
    switch (kind.type) {
    case T::Addresses:
    case T::Domains:
        value = stringArray(splitCommas(text));
        break;
    case T::Address:
        value = text;
        break;
    case T::Text:
        // The length test keeps a lone quote from passing as both the opening and the closing one,
        // and front and back from being called on an empty text.
        if (text.size() < 2 || text.front() != '"' || text.back() != '"')
            return std::nullopt;
        value = text.substr(1, text.size() - 2);
        break;
    case T::Number: {
        char* end = nullptr;
        const long long n = std::strtoll(text.c_str(), &end, 10);
        // end stands at the first character not read, so "14x" is refused. An empty text needs its
        // own test because it also leaves end at the terminating zero.
        if (text.empty() || *end != '\0')
            return std::nullopt;
        // Json::Value has no constructor for long long where Int64 is another type, and the call
        // would then be ambiguous without the cast.
        value = Json::Value(static_cast<Json::Int64>(n));
        break;
    }
    case T::Boolean:
        if (text != "0" && text != "1")
            return std::nullopt;
        // The comparison gives a bool, so the value gets the boolean type that the check below
        // asks for.
        value = text == "1";
        break;
    case T::Hex:
        // A text without a colon is one byte in decimal, as optionValueText writes it: "31"
        // becomes "1f", from 31 >> 4 = 1 and 31 & 15 = 15. An empty text takes the other branch
        // and fails the check below.
        if (!text.empty() && text.find(':') == std::string::npos) {
            char* end = nullptr;
            const unsigned long byte = std::strtoul(text.c_str(), &end, 10);
            // The limit of 255 also keeps the index of the high digit within the 16 characters of
            // kDigits.
            if (*end != '\0' || byte > 255)
                return std::nullopt;
            static const char kDigits[] = "0123456789abcdef";
            value = std::string{kDigits[byte >> 4], kDigits[byte & 15]};
        } else {
            value = text;
        }
        break;
    case T::Routes: {
        const std::vector<std::string> parts = splitCommas(text);
        // An odd count means a network without its gateway, and the loop below would read past the
        // end of parts.
        if (parts.size() % 2 != 0)
            return std::nullopt;
        value = Json::Value(Json::arrayValue);
        for (size_t i = 0; i < parts.size(); i += 2) {
            Json::Value route(Json::objectValue);
            route["network"] = parts[i];
            route["gateway"] = parts[i + 1];
            value.append(route);
        }
        break;
    }
    }
    // Catches what the cases above let pass, such as a number out of range or an address that is
    // none, so that a caller gets either a valid value or nothing.
    if (optionValueProblem(kind, value))
        return std::nullopt;
    return value;
}

Json::Value describeOptionKinds()
{
    Json::Value out(Json::objectValue);
    out["options"] = Json::Value(Json::arrayValue);
    // Lists the table only, owned options included with their owner so that a client can show why
    // they are not free. Numbers without a row are not listed.
    for (const OptionKind& k : kKinds) {
        Json::Value d(Json::objectValue);
        d["number"] = k.number;
        d["name"] = k.name;
        d["type"] = optionTypeName(k.type);
        if (*k.owner != '\0')
            d["owner"] = k.owner;
        d["label"] = k.label;
        d["help"] = k.help;
        // Owned number kinds have no bounds in the table, so none are given out for them.
        if (k.type == T::Number && *k.owner == '\0') {
            d["minimum"] = Json::Value(static_cast<Json::Int64>(k.minimum));
            d["maximum"] = Json::Value(static_cast<Json::Int64>(k.maximum));
        }
        out["options"].append(d);
    }
    out["types"] = Json::Value(Json::arrayValue);
    // Names the types on their own because the list above does not show what is open to use: its
    // hex rows all have an owner, yet hex is the type of each number without a row.
    for (const T t : {T::Addresses, T::Address, T::Text, T::Number, T::Boolean, T::Hex, T::Domains, T::Routes})
        out["types"].append(optionTypeName(t));
    return out;
}

} // namespace orva
