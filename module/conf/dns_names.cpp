// The names pairs: planned from the subnet pairs at every restart, read
// back for the page.
#include "dns_names.h"

#include "conf_change.h"
#include "dhcp_server_conf.h"
#include "ipv4_range.h"
#include "olibc.h"
#include "subnet_files.h"
#include "util/file_io.h"

#include <arpa/inet.h>
#include <dirent.h>

#include <optional>
#include <set>

namespace orva {

namespace {

constexpr const char* kDir = DHCPD_CONF_DIR "/";
constexpr const char* kSubnetPrefix = "dhcpd-";
constexpr const char* kNamesPrefix = "dns-names-";
constexpr const char* kDomainKey = "domain=";

bool startsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test must come first: for a shorter text the subtraction would wrap around and
    // compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool allDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The interface of a subnet pair's .conf name: "dhcpd-<if>-<if><index>.conf"
// or "dhcpd-<if>-pxe.conf"; "" for any other name (the placeholders, the
// access-point pair). An interface name may hold "-" itself.
std::string subnetInterfaceOf(const std::string& name)
{
    if (!startsWith(name, kSubnetPrefix) || !endsWith(name, ".conf"))
        return "";
    // 6 and 5 are the lengths of "dhcpd-" and ".conf". The two cannot overlap in a name, so the
    // length does not go below zero.
    const std::string stem = name.substr(6, name.size() - 6 - 5);
    // Each dash is tried as the split, from the left. For "br-lan-br-lan2" the split "br" fails,
    // as "lan-br-lan2" does not start with it; the next gives "br-lan" and tag "br-lan2", whose
    // rest "2" is all digits. A tag without an index is refused, since allDigits is false for an
    // empty text.
    for (size_t dash = stem.find('-'); dash != std::string::npos; dash = stem.find('-', dash + 1)) {
        std::string ifname = stem.substr(0, dash);
        const std::string tag = stem.substr(dash + 1);
        if (!ifname.empty() &&
            (tag == DHCPD_PXE_TAG || (startsWith(tag, ifname) && allDigits(tag.substr(ifname.size())))))
            return ifname;
    }
    return "";
}

// The names of the configuration directory's entries.
std::vector<std::string> storedNames()
{
    // A folder that cannot be opened gives an empty list. "." and ".." are in the list too;
    // callers drop them by their name patterns.
    std::vector<std::string> names;
    const std::string dir = resolvePath(DHCPD_CONF_DIR);
    DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (const dirent* entry = readdir(d))
        names.emplace_back(entry->d_name);
    closedir(d);
    return names;
}

// A file as it is once the change is in place.
std::optional<std::string> contentAfter(const ConfChange& change, const std::string& path)
{
    // A planned deletion yields nullopt, the same as a file that is missing or unreadable, so
    // callers need one test for both.
    const auto planned = change.files().find(path);
    if (planned != change.files().end())
        return planned->second;
    return readConfFile(path);
}

// The value of the first line "key=..." of text, quotes of a .info value
// taken off.
std::optional<std::string> valueOf(const std::string& text, const std::string& key)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // The second compare relies on the first: once the key has matched, its end lies within
        // the text, so the position is valid even at the very end. The "=" keeps a longer key with
        // the same beginning from matching.
        if (text.compare(at, key.size(), key) == 0 && text.compare(at + key.size(), 1, "=") == 0) {
            std::string value = text.substr(at + key.size() + 1, end - at - key.size() - 1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// "10.213.0.0/24" of a range line "set:<tag>,<start>,<end>,<netmask>[,...]";
// nullopt when its start or netmask is no IPv4 address or the netmask has a gap.
std::optional<std::string> subnetOfRange(const std::string& range)
{
    std::vector<std::string> items;
    // Empty items are kept, so the netmask stays at index 3 even when an item before it is blank.
    for (size_t at = 0;;) {
        const size_t comma = range.find(',', at);
        items.push_back(range.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    in_addr start{}, mask{};
    if (items.size() < 4 || inet_pton(AF_INET, items[1].c_str(), &start) != 1 ||
        inet_pton(AF_INET, items[3].c_str(), &mask) != 1)
        return std::nullopt;
    const uint32_t m = ntohl(mask.s_addr);
    const int prefix = prefixOfMask(m);
    // The mask must come out the same when rebuilt from its prefix length, which refuses
    // 255.0.255.0.
    if (m != maskOfPrefix(prefix) || prefix == 0)
        return std::nullopt;
    return ipv4Text(ntohl(start.s_addr) & m) + "/" + std::to_string(prefix);
}

// The domain a subnet's .conf hands out as option 15; "" without one.
std::string domainOfConf(const std::string& text)
{
    static const std::string kOption = ",option:domain-name,";
    const size_t at = text.find(kOption);
    if (at == std::string::npos)
        return "";
    // Takes the rest of the line unchecked; isServableDomain later refuses a value with further
    // commas or quotes in it.
    const size_t start = at + kOption.size();
    const size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string formatNames(const std::vector<PublishedDomain>& domains)
{
    std::string text;
    for (const PublishedDomain& d : domains)
        text += kDomainKey + d.domain + "," + d.subnet + "\n";
    return text;
}

// The subnets of the pairs that serve once the change is in place, with a
// domain that dnsmasq takes, by interface, each subnet once.
std::map<std::string, std::vector<PublishedDomain>> servedDomains(const ConfChange& change)
{
    // Joins the files on disk with the planned ones, so a pair that the change creates is seen as
    // well. Planned deletions are in the set too and drop out when contentAfter returns nullopt.
    // The set's sorted order also settles which pair comes first below.
    std::set<std::string> confs;
    for (const std::string& name : storedNames())
        confs.insert(kDir + name);
    for (const auto& planned : change.files())
        confs.insert(planned.first);
    std::map<std::string, std::vector<PublishedDomain>> out;
    for (const std::string& path : confs) {
        if (!startsWith(path, kDir))
            continue;
        const std::string ifname = subnetInterfaceOf(path.substr(std::string(kDir).size()));
        if (ifname.empty())
            continue;
        const std::optional<std::string> conf = contentAfter(change, path);
        // subnetInterfaceOf accepted the name, so the path ends in ".conf" and cutting 5
        // characters leaves the stem shared with the .info file.
        const std::optional<std::string> info = contentAfter(change, path.substr(0, path.size() - 5) + ".info");
        if (!conf || !info || valueOf(*info, "enable") != std::optional<std::string>("yes"))
            continue;
        const std::optional<std::string> range = valueOf(*conf, "dhcp-range");
        const std::optional<std::string> subnet = range ? subnetOfRange(*range) : std::nullopt;
        const std::string domain = domainOfConf(*conf);
        if (!subnet || !isServableDomain(domain))
            continue;
        // The map entry is made only after the checks above have passed, so an interface in the
        // result has at least one domain. planDnsNames relies on this when it takes absence from
        // the map as the sign to remove a names pair.
        std::vector<PublishedDomain>& list = out[ifname];
        bool seen = false;
        for (const PublishedDomain& d : list)
            seen = seen || d.subnet == *subnet;
        // When two pairs share a subnet, the first in path order supplies the domain and the later
        // one is dropped, even if its domain differs.
        if (!seen)
            list.push_back(PublishedDomain{*subnet, domain});
    }
    return out;
}

// The interface of a names pair's file name; "" for any other name.
std::string namesInterfaceOf(const std::string& name)
{
    // Both halves of a pair map to the same interface: "dns-names-eth0.conf" and
    // "dns-names-eth0.info" give "eth0".
    if (!startsWith(name, kNamesPrefix))
        return "";
    for (const char* suffix : {".conf", ".info"}) {
        if (endsWith(name, suffix))
            return name.substr(std::string(kNamesPrefix).size(),
                               name.size() - std::string(kNamesPrefix).size() - std::string(suffix).size());
    }
    return "";
}

} // namespace

// Walks the name label by label: 1 to 63 letters, digits or hyphens each, with no hyphen at either
// end, and 253 characters in all. Commas and line breaks are refused as well, which keeps a domain
// from breaking the line formatNames builds.
bool isServableDomain(const std::string& domain)
{
    if (domain.empty() || domain.size() > 253)
        return false;
    size_t start = 0;
    while (true) {
        size_t dot = domain.find('.', start);
        if (dot == std::string::npos)
            dot = domain.size();
        const size_t length = dot - start;
        // The empty-label test comes before the indexing of the label's ends. It refuses "a..b"
        // and also "lan.", whose last label starts at the end of the text and has length 0.
        if (length == 0 || length > 63 || !isAlnum(domain[start]) || !isAlnum(domain[dot - 1]))
            return false;
        for (size_t i = start; i < dot; ++i) {
            if (!isAlnum(domain[i]) && domain[i] != '-')
                return false;
        }
        if (dot == domain.size())
            return true;
        start = dot + 1;
    }
}

std::string dnsNamesConfPath(const std::string& ifname)
{
    return kDir + std::string(kNamesPrefix) + ifname + ".conf";
}

std::string dnsNamesInfoPath(const std::string& ifname)
{
    return kDir + std::string(kNamesPrefix) + ifname + ".info";
}

// Call it once the subnet pairs are planned in the change, because it reads them through the
// change; pairs planned afterwards would not be reflected. It only adds to the plan, and the files
// move when the change is committed.
void planDnsNames(ConfChange& change)
{
    // While "named" answers DNS, dnsmasq's DNS side is off: nothing is published.
    const auto served = OLIBCIsProcAlive("named") == 1 ? std::map<std::string, std::vector<PublishedDomain>>()
                                                       : servedDomains(change);
    // Clears names files whose interface no longer serves a domain. With an empty map, as when
    // "named" runs, this plans the removal of every names pair found.
    for (const std::string& name : storedNames()) {
        const std::string ifname = namesInterfaceOf(name);
        if (!ifname.empty() && served.count(ifname) == 0)
            change.remove(kDir + name);
    }
    for (const auto& [ifname, domains] : served) {
        change.write(dnsNamesConfPath(ifname), formatNames(domains));
        change.write(dnsNamesInfoPath(ifname), formatEnableInfo(true));
    }
}

std::map<std::string, std::vector<PublishedDomain>> publishedDomains()
{
    std::map<std::string, std::vector<PublishedDomain>> out;
    for (const std::string& name : storedNames()) {
        const std::string ifname = namesInterfaceOf(name);
        if (ifname.empty() || !endsWith(name, ".conf"))
            continue;
        const std::optional<std::string> text = readConfFile(kDir + name);
        if (!text)
            continue;
        // The entry is made before the lines are read, so an interface whose file holds no usable
        // line appears with an empty list.
        std::vector<PublishedDomain>& list = out[ifname];
        size_t at = 0;
        while (at < text->size()) {
            size_t end = text->find('\n', at);
            if (end == std::string::npos)
                end = text->size();
            const std::string line = text->substr(at, end - at);
            const size_t comma = line.find(',');
            if (startsWith(line, kDomainKey) && comma != std::string::npos)
                list.push_back(
                    PublishedDomain{line.substr(comma + 1), line.substr(std::string(kDomainKey).size(),
                                                                        comma - std::string(kDomainKey).size())});
            at = end + 1;
        }
    }
    return out;
}

} // namespace orva
