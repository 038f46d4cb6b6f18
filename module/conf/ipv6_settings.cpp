/*
 * Declares the IPv6 settings of an interface in one table and moves them between the settings
 * struct and the stored pair of files. Each row of the table holds a default, limits, an optional
 * check, and a writer and a reader for its part of the fragment. Storing runs the writers and
 * formats the fragment as text; reading parses the text, adds the on or off state from the .info
 * file and runs the readers. The .conf text is the only store of the other values, so a writer and
 * its reader must undo each other.
 */
#include "ipv6_settings.h"

#include "dhcp_server_conf.h"
#include "interface_pair.h"
#include "dnsmasq_values.h"
#include "interface_addresses.h"
#include "ipv6_address.h"
#include "network_restart.h"
#include "olibc.h"
#include "revision.h"
#include "subnet_files.h"
#include "util/log.h"

#include <cstring>

static constexpr const char* kLogUnit = "dhcp_ipv6";

namespace orva {

namespace {

using Row = Setting<Ipv6Settings, Ipv6Fragment>;

constexpr const char* kStateful = "stateful";
// The longest lease time in minutes whose seconds fit the stored number.
constexpr int kMaxLeaseMinutes = 35791394;

bool usesRange(const Ipv6Settings& s)
{
    return s.mode == kStateful || s.mode == "off";
}

// The range's first or last address: required in the stateful mode, kept
// while the mode is off, and refused in the modes that hand out none (it
// would not be stored).
std::optional<std::string> rangeEndProblem(const Ipv6Settings& s, const std::string& value)
{
    // An empty value is right for the advertisement-only modes; any other is refused, since the
    // writers of startip and endip would leave it out without a word.
    if (!usesRange(s))
        return value.empty() ? std::nullopt
                             : std::optional<std::string>("is used only by the stateful mode (" + s.mode +
                                                          " hands out no addresses)");
    // With the mode off an empty end passes here; endProblem still refuses a range with only one
    // end.
    if (value.empty())
        return s.mode == kStateful ? std::optional<std::string>("is required by the stateful mode") : std::nullopt;
    if (!isIPv6Text(value))
        return "is not an IPv6 address";
    return std::nullopt;
}

// Checks the last address by itself first and then against startip. The order of the tests
// matters: each comparison relies on the ones before it having passed.
std::optional<std::string> endProblem(const Ipv6Settings& s)
{
    if (std::optional<std::string> p = rangeEndProblem(s, s.endip))
        return p;
    Ipv6Bytes first;
    Ipv6Bytes last;
    // Both ends or neither: the reader takes an empty end as no range at all, so a startip stored
    // alone would be lost on the next read.
    if (s.startip.empty() != s.endip.empty())
        return s.endip.empty() ? std::optional<std::string>("is required with startip")
                               : std::optional<std::string>("needs startip");
    // Either both ends are empty, or startip does not parse, which the check of its own row
    // reports; there is nothing to compare.
    if (!parseIPv6(s.startip, first) || !parseIPv6(s.endip, last))
        return std::nullopt;
    // Upper 64 bits of zero mark a template, so ::100 with 2001:db8::1ff is refused, while ::100
    // with ::1ff goes on.
    if ((ipv6High(first) == 0) != (ipv6High(last) == 0))
        return "and startip are not of one kind: both whole addresses, or both only their last 64 bits (::100)";
    // For example 2001:db8::100 with 2001:db8:0:1::1ff. Two templates both have zero here and
    // pass.
    if (ipv6High(first) != ipv6High(last))
        return "lies in another /64 prefix than startip";
    // The upper halves are equal by now, so the lower ones give the order. Equal ends pass and
    // make a range of one address.
    if (ipv6Low(last) < ipv6Low(first))
        return "lies before startip";
    return std::nullopt;
}

void writeMode(const Ipv6Settings& s, Ipv6Fragment& f)
{
    // The formatter does not write this flag; on disk it lives in the .info file, for which
    // storeIpv6Settings makes the same test.
    f.enabled = s.mode != "off";
    // Stateful and off add no word. The reader tells them apart by the flag and takes a served
    // fragment without either word as stateful.
    if (s.mode == "ra-only" || s.mode == "ra-stateless")
        f.modes.insert(s.mode);
}

void readMode(const Ipv6Fragment& f, Ipv6Settings& s)
{
    // The flag is tested before the words, so a pair that is not served reads as off whatever
    // words its .conf holds.
    if (!f.enabled)
        s.mode = "off";
    else if (f.modes.count("ra-only") != 0)
        s.mode = "ra-only";
    else if (f.modes.count("ra-stateless") != 0)
        s.mode = "ra-stateless";
    else
        s.mode = kStateful;
}

void writeModeWord(Ipv6Fragment& f, bool on, const char* word)
{
    // Adds the word and never removes one: mode, slaac, raNames and raAdvRouter share the set,
    // each with its own words, so the order of their writers does not matter.
    if (on)
        f.modes.insert(word);
}

// A new setting needs a row here with both a writer and a reader, and a place in the fragment's
// text if it has none yet. The numbers after the choices are limits; gaps inside them and rules
// between two settings are left to the check function.
const SettingTable<Ipv6Settings, Ipv6Fragment> kTable = {
    Row{"mode",
        SettingType::Choice,
        &Ipv6Settings::mode,
        "\"off\"",
        {{"off", "No router advertisements and no DHCPv6 on this interface."},
         {"ra-only", "Router advertisements only: clients form their own addresses (SLAAC) and learn the DNS "
                     "servers from the advertisement."},
         {"ra-stateless", "SLAAC addresses, and stateless DHCPv6 hands out the DNS servers and the domain."},
         {kStateful, "DHCPv6 hands out addresses from the range below (and the DNS servers and domain); "
                     "clients without DHCPv6, such as Android, need SLAAC as well."}},
        0,
        0,
        nullptr,
        writeMode,
        readMode,
        "IPv6 service",
        "How clients on this interface get IPv6 addresses. The prefix is taken from the interface's own global "
        "addresses, so a prefix that the provider changes needs no edit."},
    Row{"startip",
        SettingType::Text,
        &Ipv6Settings::startip,
        "\"\"",
        {},
        0,
        0,
        [](const Ipv6Settings& s) { return rangeEndProblem(s, s.startip); },
        [](const Ipv6Settings& s, Ipv6Fragment& f) {
            Ipv6Bytes a;
            // Without a usable address the fragment keeps its defaults, start :: and constructed,
            // so the ra-only mode on eth0 gives the range ::,constructor:eth0,ra-only,64,86400.
            if (!usesRange(s) || !parseIPv6(s.startip, a))
                return;
            f.start = s.startip;
            // ::100 has zero upper bits and gets the constructor; 2001:db8::100 is written as it
            // is, without one.
            f.constructed = ipv6High(a) == 0;
        },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.startip = f.end.empty() ? "" : f.start; },
        "First address",
        "Stateful mode: the range's first address. Given as its last 64 bits (::100) it is put on each /64 prefix "
        "of the interface (2001:db8::100 on 2001:db8::/64); a whole address serves only its own prefix."},
    Row{"endip",
        SettingType::Text,
        &Ipv6Settings::endip,
        "\"\"",
        {},
        0,
        0,
        endProblem,
        [](const Ipv6Settings& s, Ipv6Fragment& f) {
            // In the other modes end stays empty, and the readers then give back both startip and
            // endip as empty instead of the placeholder ::.
            if (usesRange(s))
                f.end = s.endip;
        },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.endip = f.end; },
        "Last address",
        "Stateful mode: the range's last address."},
    Row{"leasetime",
        SettingType::Number,
        &Ipv6Settings::leasetime,
        "1440",
        {},
        2,
        kMaxLeaseMinutes,
        nullptr,
        [](const Ipv6Settings& s, Ipv6Fragment& f) { f.leaseSeconds = s.leasetime * 60; },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.leasetime = f.leaseSeconds / 60; },
        "Lease time",
        "How long a DHCPv6 address is granted, and the valid lifetime of the advertised prefix.",
        "minutes"},
    Row{"dns",
        SettingType::AddressList,
        &Ipv6Settings::dns,
        "[\"::\"]",
        {},
        0,
        8,
        [](const Ipv6Settings& s) -> std::optional<std::string> {
            // Reports the first bad entry by its index from 0, so a wrong second server gives [1].
            // An empty list passes.
            for (size_t i = 0; i < s.dns.size(); ++i)
                if (!isIPv6Text(s.dns[i]))
                    return "[" + std::to_string(i) + "] is not an IPv6 address";
            return std::nullopt;
        },
        [](const Ipv6Settings& s, Ipv6Fragment& f) { f.dns = s.dns; },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.dns = f.dns; },
        "IPv6 DNS servers",
        "Sent in the router advertisement (RDNSS) and by DHCPv6. :: stands for the appliance's own global address; "
        "an empty list sends none."},
    Row{"domain",
        SettingType::Text,
        &Ipv6Settings::domain,
        "\"\"",
        {},
        0,
        0,
        [](const Ipv6Settings& s) -> std::optional<std::string> {
            // Empty is tested first because it is the valid value for no domain; the formatter
            // then leaves out the whole option line.
            if (s.domain.empty() || isDnsmasqDomain(s.domain))
                return std::nullopt;
            return std::string("is not a domain that dnsmasq can serve");
        },
        [](const Ipv6Settings& s, Ipv6Fragment& f) { f.domain = s.domain; },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.domain = f.domain; },
        "Domain search list",
        "Sent in the router advertisement (DNSSL) and by DHCPv6; empty for none."},
    Row{"slaac",
        SettingType::Flag,
        &Ipv6Settings::slaac,
        "false",
        {},
        0,
        0,
        nullptr,
        [](const Ipv6Settings& s, Ipv6Fragment& f) { writeModeWord(f, s.slaac, "slaac"); },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.slaac = f.modes.count("slaac") != 0; },
        "SLAAC beside DHCPv6",
        "Stateful mode: the advertisement also lets clients form their own address (the A flag). The other modes "
        "always do."},
    Row{"raNames",
        SettingType::Flag,
        &Ipv6Settings::raNames,
        "false",
        {},
        0,
        0,
        nullptr,
        [](const Ipv6Settings& s, Ipv6Fragment& f) { writeModeWord(f, s.raNames, "ra-names"); },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.raNames = f.modes.count("ra-names") != 0; },
        "Names for SLAAC addresses",
        "dnsmasq guesses a dual-stack client's SLAAC address from its IPv4 lease and MAC address and gives it the "
        "client's DNS name (ra-names)."},
    Row{"raAdvRouter",
        SettingType::Flag,
        &Ipv6Settings::raAdvRouter,
        "false",
        {},
        0,
        0,
        nullptr,
        [](const Ipv6Settings& s, Ipv6Fragment& f) { writeModeWord(f, s.raAdvRouter, "ra-advrouter"); },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.raAdvRouter = f.modes.count("ra-advrouter") != 0; },
        "Advertise the router address",
        "The advertisement carries the appliance's address instead of the prefix, with the interval (mobile IPv6, "
        "ra-advrouter)."},
    Row{"raPriority",
        SettingType::Choice,
        &Ipv6Settings::raPriority,
        "\"medium\"",
        {{"medium", "The usual priority."},
         {"high", "Preferred over other routers on the link."},
         {"low", "Used only when no other router advertises."}},
        0,
        0,
        nullptr,
        [](const Ipv6Settings& s, Ipv6Fragment& f) { f.priority = s.raPriority == "medium" ? "" : s.raPriority; },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.raPriority = f.priority.empty() ? "medium" : f.priority; },
        "Router priority",
        "The default-router preference that the advertisement carries."},
    Row{"raInterval",
        SettingType::Number,
        &Ipv6Settings::raInterval,
        "0",
        {},
        0,
        1800,
        [](const Ipv6Settings& s) -> std::optional<std::string> {
            // The row's limits of 0 to 1800 cannot express the gap from 1 to 3, so it is refused
            // here; 0 stays valid as the sign for the default.
            if (s.raInterval > 0 && s.raInterval < 4)
                return std::string("is below 4 seconds, the shortest interval (0: dnsmasq's 600)");
            return std::nullopt;
        },
        [](const Ipv6Settings& s, Ipv6Fragment& f) { f.interval = s.raInterval; },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.raInterval = f.interval; },
        "Advertisement interval",
        "Seconds between unsolicited router advertisements, 4 to 1800; 0 for dnsmasq's 600.",
        "seconds"},
    Row{"raLifetime",
        SettingType::Number,
        &Ipv6Settings::raLifetime,
        "-1",
        {},
        -1,
        9000,
        [](const Ipv6Settings& s) -> std::optional<std::string> {
            // The stored 0 has to be replaced by the interval it stands for, or every lifetime
            // would pass: 300 with interval 0 is measured against 600 and refused, while 300 with
            // interval 300 is accepted.
            const int interval = s.raInterval == 0 ? 600 : s.raInterval;
            // The values 0 and -1 have meanings of their own and are not compared. The check reads
            // two settings, so a change of raInterval alone can make a stored lifetime invalid.
            if (s.raLifetime > 0 && s.raLifetime < interval)
                return "is shorter than the advertisement interval (" + std::to_string(interval) +
                       " s): 0 or at least the interval";
            return std::nullopt;
        },
        [](const Ipv6Settings& s, Ipv6Fragment& f) { f.lifetime = s.raLifetime; },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.raLifetime = f.lifetime; },
        "Router lifetime",
        "Seconds for which clients use the appliance as their default router, up to 9000; 0 advertises the prefix "
        "but no route; -1 for dnsmasq's three intervals.",
        "seconds"},
    Row{"raMtu",
        SettingType::Number,
        &Ipv6Settings::raMtu,
        "0",
        {},
        0,
        65535,
        [](const Ipv6Settings& s) -> std::optional<std::string> {
            // Refuses 1 to 1279 and keeps 0, for which the formatter writes no mtu field.
            if (s.raMtu > 0 && s.raMtu < 1280)
                return std::string("is below 1280, the least an IPv6 link has (0: the interface's own)");
            return std::nullopt;
        },
        [](const Ipv6Settings& s, Ipv6Fragment& f) { f.mtu = s.raMtu; },
        [](const Ipv6Fragment& f, Ipv6Settings& s) { s.raMtu = f.mtu; },
        "Advertised MTU",
        "The link MTU that the advertisement carries; 0 for the interface's own.",
        "bytes"},
};

} // namespace

const SettingTable<Ipv6Settings, Ipv6Fragment>& ipv6SettingTable()
{
    return kTable;
}

std::string ipv6ConfPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/ipv6-") + ifname + ".conf";
}

std::string ipv6InfoPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/ipv6-") + ifname + ".info";
}

// Three results are possible: stored settings, defaults with true where nothing is stored, and
// false where a fragment exists but gives no settings.
bool readIpv6Settings(const std::string& ifname, Ipv6Settings& out)
{
    const std::optional<std::string> text = readConfFile(ipv6ConfPath(ifname));
    if (!text) {
        out = settingDefaults(kTable);
        // Missing text has two causes. No file means an interface that was never set up, which is
        // a success; a file that is there but could not be read is a failure, although out holds
        // the defaults then too.
        return OLIBCFileExist(ipv6ConfPath(ifname).c_str()) == 0;
    }
    Ipv6Fragment fragment;
    // Every fragment written here has a range line, even in the modes without addresses, so its
    // absence means the file is not one of ours. out is left as the caller passed it.
    if (!parseIpv6Fragment(*text, ifname, fragment)) {
        LOG_ERROR("No IPv6 range in [%s]", ipv6ConfPath(ifname).c_str());
        return false;
    }
    // This must come before readFragment, because readMode needs the flag and parseIpv6Fragment
    // leaves it false; without it every stored interface would read as off.
    fragment.enabled = infoSaysYes(ipv6InfoPath(ifname));
    out = readFragment(fragment, kTable);
    return true;
}

std::string ipv6FragmentText(const std::string& ifname, const Ipv6Settings& settings)
{
    Ipv6Fragment fragment;
    // No row of the table sets the name, yet the formatter needs it for the interface line, the
    // constructor and the tags.
    fragment.ifname = ifname;
    writeFragment(settings, kTable, fragment);
    return formatIpv6Fragment(fragment);
}

Outcome storeIpv6Settings(const std::string& ifname, const Ipv6Settings& settings,
                          const std::optional<std::string>& revision)
{
    return storeInterfacePair(
        Revised::Ipv6, ifname, revision, {ipv6ConfPath(ifname), ipv6InfoPath(ifname)},
        [&]() -> std::optional<PairContent> {
            // The second member is the served state for the .info file. The text is produced for
            // the off mode as well, which keeps the range, the servers and the other values while
            // the service is off.
            return PairContent{ipv6FragmentText(ifname, settings), settings.mode != "off"};
        },
        [&](const std::string& path) {
            // The log gets the path that failed; the reply names only the interface.
            LOG_ERROR("Cannot write [%s]", path.c_str());
            return operationFailed("cannot write the IPv6 settings of " + ifname);
        });
}

std::vector<std::string> ipv6ServingAddresses(const std::string& ifname, std::vector<std::string>* prefixes)
{
    std::vector<std::string> out;
    for (const InterfaceAddress& a : interfaceAddresses(ifname)) {
        // parseIPv6 accepts no prefix length, so the part from the slash on is cut; text without a
        // slash is kept whole.
        const std::string text = a.text.substr(0, a.text.find('/'));
        Ipv6Bytes bytes;
        // Of fe80::1/64, 2001:db8::1/128 and 2001:db8::1/60 only the last is kept: the first is
        // link-local and the second has a prefix longer than 64.
        if (a.ipv4 || a.prefix > 64 || !parseIPv6(text, bytes) || !isGlobalIPv6(bytes))
            continue;
        // The text goes out with its prefix length, which ipv6Pools reads back from behind the
        // slash.
        out.push_back(a.text);
        // Each network is appended in step with its address, so equal positions belong together if
        // the caller passes an empty vector. Two addresses in one network give it twice. The
        // interface's own length is kept: 2001:db8:0:5::1/60 gives 2001:db8::/60.
        if (prefixes != nullptr)
            prefixes->push_back(ipv6Text(ipv6Network(bytes, a.prefix)) + "/" + std::to_string(a.prefix));
    }
    return out;
}

} // namespace orva
