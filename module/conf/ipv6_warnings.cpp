/*
 * Compares IPv6 settings and reservations with the prefixes the interfaces have at the moment of
 * the call, and reports mismatches as Problems whose first member is false, where the refusals of
 * the option reader carry true. Both entry points go through servedPrefixes, which parses an
 * interface's serving addresses into bytes anew on each call. The settings check looks at one
 * interface; the reservation check first pools the prefixes of the interfaces whose stored mode is
 * stateful, then tests each reservation against that pool.
 */
#include "ipv6_warnings.h"

#include "ipv6_address.h"

namespace orva {

namespace {

struct ServedPrefix {
    Ipv6Bytes address; // the interface's own
    int prefix = 0;
    std::string text; // "2001:db8::/64"
};

std::vector<ServedPrefix> servedPrefixes(const std::string& ifname)
{
    std::vector<std::string> prefixes;
    const std::vector<std::string> addresses = ipv6ServingAddresses(ifname, &prefixes);
    std::vector<ServedPrefix> out;
    for (size_t i = 0; i < addresses.size(); ++i) {
        ServedPrefix p;
        // "2001:db8::5/64" is cut at the slash: the part before it is parsed into bytes, the part
        // after it becomes the length 64.
        const size_t slash = addresses[i].find('/');
        if (!parseIPv6(addresses[i].substr(0, slash), p.address))
            continue;
        p.prefix = std::stoi(addresses[i].substr(slash + 1));
        // Indexed by i and not by out.size(), because an address that does not parse is skipped
        // and leaves out shorter than the two parallel lists.
        p.text = prefixes[i];
        out.push_back(p);
    }
    return out;
}

std::string listed(const std::vector<ServedPrefix>& prefixes)
{
    std::string out;
    for (const ServedPrefix& p : prefixes)
        out += (out.empty() ? "" : ", ") + p.text;
    return out;
}

// A whole address (not a template of its last 64 bits) in no prefix.
void rangeEndWarning(const char* member, const std::string& text, const std::string& ifname,
                     const std::vector<ServedPrefix>& prefixes, std::vector<Problem>& out)
{
    Ipv6Bytes a;
    // A zero upper half, as in "::100", marks a template that fits whichever prefix the interface
    // has. With no prefixes at all the "mode" warning has already told the user, so nothing is
    // added here.
    if (!parseIPv6(text, a) || ipv6High(a) == 0 || prefixes.empty())
        return;
    for (const ServedPrefix& p : prefixes)
        if (ipv6InPrefix(a, p.address, p.prefix))
            return;
    out.push_back(Problem{false, member,
                          text + " lies outside every prefix of " + ifname + " (" + listed(prefixes) +
                              "): dnsmasq serves this range on no address of it",
                          "ipv6-range-outside-prefix"});
}

} // namespace

std::vector<Problem> ipv6SettingsWarnings(const std::string& ifname, const Ipv6Settings& s)
{
    std::vector<Problem> out;
    if (s.mode == "off")
        return out;
    const std::vector<ServedPrefix> prefixes = servedPrefixes(ifname);
    if (prefixes.empty())
        out.push_back(Problem{false, "mode",
                              ifname + " has no global IPv6 address with a prefix of /64 or shorter: dnsmasq "
                                       "advertises no prefix there and serves no IPv6 client",
                              "ipv6-no-global-address"});
    if (s.mode != "stateful")
        return out;
    rangeEndWarning("startip", s.startip, ifname, prefixes, out);
    rangeEndWarning("endip", s.endip, ifname, prefixes, out);
    Ipv6Bytes first;
    Ipv6Bytes last;
    if (!parseIPv6(s.startip, first) || !parseIPv6(s.endip, last))
        return out;
    // Only the low 64 bits are compared, so a template range can be tested too: with ::100 to
    // ::1ff, the own address 2001:db8::150 lies inside. Each prefix whose own address is hit gets
    // its own warning.
    for (const ServedPrefix& p : prefixes) {
        const uint64_t own = ipv6Low(p.address);
        if (own >= ipv6Low(first) && own <= ipv6Low(last))
            out.push_back(Problem{false, "startip",
                                  "the range holds the appliance's own address " + ipv6Text(p.address) +
                                      ": a client handed it would clash with the appliance",
                                  "ipv6-range-appliance"});
    }
    return out;
}

std::vector<Problem> ipv6ReservationWarnings(const std::vector<Reservation>& list,
                                             const std::vector<std::string>& entries,
                                             const std::vector<std::string>& interfaces)
{
    std::vector<ServedPrefix> stateful;
    for (const std::string& ifname : interfaces) {
        Ipv6Settings s;
        if (!readIpv6Settings(ifname, s) || s.mode != "stateful")
            continue;
        for (const ServedPrefix& p : servedPrefixes(ifname))
            stateful.push_back(p);
    }
    std::vector<Problem> out;
    // entries[i] is the member path of list[i], so the loop ends with the shorter of the two.
    for (size_t i = 0; i < list.size() && i < entries.size(); ++i) {
        Ipv6Bytes a;
        if (list[i].byMac || !parseIPv6(list[i].address, a))
            continue;
        bool served = false;
        // A template address counts as served once there is one stateful prefix. With an empty
        // pool the loop does not run, and each IPv6 reservation by address is warned about.
        for (const ServedPrefix& p : stateful)
            served = served || ipv6High(a) == 0 || ipv6InPrefix(a, p.address, p.prefix);
        if (!served)
            out.push_back(Problem{false, entries[i] + ".ip",
                                  list[i].address + " lies outside every IPv6 range and prefix that the DHCP server "
                                                    "serves (no interface hands out IPv6 addresses there): no "
                                                    "client is given it",
                                  "ipv6-reserved-unserved"});
    }
    return out;
}

} // namespace orva
