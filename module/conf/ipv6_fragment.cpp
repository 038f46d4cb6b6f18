/*
 * Writes an Ipv6Fragment as dnsmasq lines and reads such lines back into the same fields. The
 * reader splits a line at its first equals sign and the rest at commas, then hands the fields to a
 * function for the range, the options or the advertisement parameters. These go largely by
 * position, so a change to the order in formatIpv6Fragment needs the same change in them. The
 * enabled field is not part of the text in either direction.
 */
#include "ipv6_fragment.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace orva {

// A word in modes that is missing here is dropped by formatIpv6Fragment, while readRange keeps
// whatever word it meets.
const char* const kIpv6ModeWords[5] = {"ra-only", "ra-stateless", "slaac", "ra-names", "ra-advrouter"};

namespace {

// dnsmasq's prefix length of a constructed range: the one length SLAAC takes.
constexpr const char* kPrefixLength = "64";

std::vector<std::string> fields(const std::string& value)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(value);
    // An empty value gives no fields at all, and an empty field after a last comma is lost, so the
    // count must be tested before indexing.
    while (std::getline(in, field, ','))
        out.push_back(field);
    return out;
}

// A decimal number that fits an int (the stored ones are seconds).
bool isNumber(const std::string& text)
{
    // Eleven characters hold the longest int, -2147483648.
    if (text.empty() || text.size() > 11)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && v >= INT_MIN && v <= INT_MAX && text[0] != '+' && text[0] != ' ';
}

int numberOf(const std::string& text)
{
    return static_cast<int>(strtol(text.c_str(), nullptr, 10));
}

void readRange(const std::vector<std::string>& f, const std::string& constructor, Ipv6Fragment& out)
{
    size_t i = 0;
    out.start = f[i++];
    // The second field is the last address unless it is the constructor, as in
    // ::,constructor:eth0,ra-only,64,86400, where end stays empty.
    if (i < f.size() && f[i] != constructor)
        out.end = f[i++];
    out.constructed = i < f.size() && f[i] == constructor;
    if (out.constructed)
        ++i;
    for (; i < f.size(); ++i) {
        // In 64,86400 the 64 has a number after it and is skipped; 86400 comes last and becomes
        // the lease time.
        if (isNumber(f[i]) && i + 1 < f.size() && isNumber(f[i + 1]))
            continue; // the prefix length before the lease time
        if (isNumber(f[i]))
            out.leaseSeconds = numberOf(f[i]);
        else
            out.modes.insert(f[i]);
    }
}

void readOption(const std::vector<std::string>& f, Ipv6Fragment& out)
{
    // A dns-server option without addresses has two fields and adds nothing, which is how an empty
    // list comes back empty.
    if (f.size() < 3)
        return;
    if (f[1] == "option6:dns-server") {
        for (size_t i = 2; i < f.size(); ++i) {
            std::string a = f[i];
            if (a.size() >= 2 && a.front() == '[' && a.back() == ']')
                a = a.substr(1, a.size() - 2);
            out.dns.push_back(a);
        }
    } else if (f[1] == "option6:domain-search") {
        out.domain = f[2];
    }
}

void readRaParam(const std::vector<std::string>& f, Ipv6Fragment& out)
{
    size_t i = 1;
    // The optional fields move i only when they are present, so high,60,1800 and 60,1800 both give
    // interval 60 and lifetime 1800.
    if (i < f.size() && f[i].compare(0, 4, "mtu:") == 0)
        out.mtu = numberOf(f[i++].substr(4));
    if (i < f.size() && (f[i] == "high" || f[i] == "low"))
        out.priority = f[i++];
    if (i < f.size())
        out.interval = numberOf(f[i++]);
    if (i < f.size())
        out.lifetime = numberOf(f[i]);
}

} // namespace

std::string formatIpv6Fragment(const Ipv6Fragment& f)
{
    std::string text = "interface=" + f.ifname + "\n";
    // A range with addresses has no mode word that starts advertisements.
    text += "enable-ra\n";
    text += "dhcp-range=" + f.start + (f.end.empty() ? "" : "," + f.end);
    if (f.constructed)
        text += ",constructor:" + f.ifname;
    for (const char* word : kIpv6ModeWords)
        if (f.modes.count(word) != 0)
            text += std::string(",") + word;
    text += std::string(",") + kPrefixLength + "," + std::to_string(f.leaseSeconds) + "\n";
    text += "dhcp-option=tag:" + f.ifname + ",option6:dns-server";
    for (const std::string& a : f.dns)
        text += ",[" + a + "]";
    text += "\n";
    if (!f.domain.empty())
        text += "dhcp-option=tag:" + f.ifname + ",option6:domain-search," + f.domain + "\n";
    if (f.mtu != 0 || !f.priority.empty() || f.interval != 0 || f.lifetime != -1) {
        text += "ra-param=" + f.ifname;
        if (f.mtu != 0)
            text += ",mtu:" + std::to_string(f.mtu);
        if (!f.priority.empty())
            text += "," + f.priority;
        // The interval is written even when it is 0, because the lifetime is known only by coming
        // after it: a lifetime of 1800 alone gives ra-param=eth0,0,1800.
        text += "," + std::to_string(f.interval);
        if (f.lifetime != -1)
            text += "," + std::to_string(f.lifetime);
        text += "\n";
    }
    return text;
}

bool parseIpv6Fragment(const std::string& text, const std::string& ifname, Ipv6Fragment& out)
{
    // The reset comes first, so nothing from an earlier use of out survives, even when the result
    // is false.
    out = Ipv6Fragment{};
    out.ifname = ifname;
    const std::string constructor = "constructor:" + ifname;
    const std::string tag = "tag:" + ifname;
    bool range = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::vector<std::string> f = fields(line.substr(eq + 1));
        if (f.empty())
            continue;
        // The first range line counts; later ones are passed over.
        if (key == "dhcp-range" && !range) {
            readRange(f, constructor, out);
            range = true;
        } else if (key == "dhcp-option" && f[0] == tag) {
            readOption(f, out);
        } else if (key == "ra-param" && f[0] == ifname) {
            readRaParam(f, out);
        }
    }
    return range;
}

} // namespace orva
