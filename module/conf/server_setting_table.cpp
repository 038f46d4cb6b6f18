/*
 * Keeps one table of rows that check, store and read back the interface-wide settings. Rows of
 * version 1 write into a subnet's C record, while the later one writes dnsmasq lines, which double
 * as the stored form. Callers loop over the rows: planServerFragment turns the later rows into the
 * interface's own pair of files, and copySharedMembers carries chosen members from one subnet's
 * record to another's. A check may also read the stored reservations and the switched-off record.
 */
#include "server_setting_table.h"

#include "dnsmasq_values.h"
#include "reservation_rules.h"
#include "subnet_files.h"
#include "util/file_io.h"

#include <algorithm>
#include <sstream>

namespace orva {

namespace {

using Row = Setting<ServerSettings, ServerFragment>;

// The longest lease time in minutes whose seconds fit the stored number.
constexpr int kMaxLeaseMinutes = 35791394;
// The lease time that a stored record without one shows, in minutes.
constexpr int kUnsetLeaseMinutes = 600;

// Returns a predicate without its subject, as the domain row does. An empty value passes for sdns,
// which may be left out, but is refused for pdns.
std::optional<std::string> ipv4Problem(const std::string& value, bool emptyPasses)
{
    if ((emptyPasses && value.empty()) || isIPv4Text(value))
        return std::nullopt;
    return std::string("is not an IPv4 address");
}

// The shared text members move between the record and the subnet's C
// record as they are.
template <std::string ServerSettings::*Member, char (DHCP_SERVER_CONF::*Text)[DHCP_ADDR_LEN]>
void writeText(const ServerSettings& s, ServerFragment& f)
{
    copyText(f.conf.*Text, sizeof(f.conf.*Text), s.*Member);
}

template <std::string ServerSettings::*Member, char (DHCP_SERVER_CONF::*Text)[DHCP_ADDR_LEN]>
void readText(const ServerFragment& f, ServerSettings& s)
{
    s.*Member = f.conf.*Text;
}

template <auto Text>
void shareText(const ServerFragment& from, ServerFragment& to)
{
    copyText(to.conf.*Text, sizeof(to.conf.*Text), from.conf.*Text);
}

// row, with the PXE subnet taking its stored value as it is (see
// copySharedMembers).
Row shared(Row row, void (*share)(const ServerFragment&, ServerFragment&))
{
    row.share = share;
    return row;
}

// Whether a reservation of the static-host file lies in one of the
// switched-on ordinary subnets of the settings.
bool anyReservationServed(const ServerSettings& requested)
{
    const std::vector<Reservation> reservations = storedReservations();
    // A set that switches the interface on again brings back remembered subnets that the request
    // may still list as off; judged by the request alone, they would be skipped below.
    const ServerSettings s = settingsToServe(requested);
    for (const SubnetEntry& e : s.subnets) {
        uint32_t start = 0;
        uint32_t mask = 0;
        if (e.pxe || !e.activated || !parseIPv4(e.startip, start) || !parseNetmask(e.netmask, mask))
            continue;
        for (const Reservation& r : reservations) {
            uint32_t address = 0;
            if (r.byMac && parseIPv4(r.address, address) && (address & mask) == (start & mask))
                return true;
        }
    }
    return false;
}

const SettingTable<ServerSettings, ServerFragment> kTable = {
    Row{"enable",
        SettingType::Flag,
        &ServerSettings::enable,
        "true",
        {},
        0,
        0,
        nullptr,
        nullptr, // each subnet's .info holds it, as the subnet entries say
        [](const ServerFragment& f, ServerSettings& s) { s.enable = f.served; },
        "DHCP server on this interface",
        "Off stops every subnet and network boot on this interface, and remembers which served; on brings them "
        "back. A request without it leaves each subnet to its own switch.",
        "",
        nullptr,
        nullptr,
        nullptr,
        &ServerSettings::enableGiven},
    Row{"pdns",
        SettingType::Text,
        &ServerSettings::pdns,
        "\"\"",
        {},
        0,
        0,
        [](const ServerSettings& s) { return ipv4Problem(s.pdns, false); },
        writeText<&ServerSettings::pdns, &DHCP_SERVER_CONF::szPDNS>,
        readText<&ServerSettings::pdns, &DHCP_SERVER_CONF::szPDNS>,
        "Primary DNS server",
        "The DNS server that clients are given first.",
        "",
        "no pdns parameter"},
    shared(Row{"sdns",
               SettingType::Text,
               &ServerSettings::sdns,
               "\"\"",
               {},
               0,
               0,
               [](const ServerSettings& s) { return ipv4Problem(s.sdns, true); },
               writeText<&ServerSettings::sdns, &DHCP_SERVER_CONF::szSDNS>,
               readText<&ServerSettings::sdns, &DHCP_SERVER_CONF::szSDNS>,
               "Secondary DNS server",
               "A second DNS server for the clients; empty for none."},
           shareText<&DHCP_SERVER_CONF::szSDNS>),
    shared(Row{"leasetime",
               SettingType::Number,
               &ServerSettings::leaseMinutes,
               "600",
               {},
               0,
               kMaxLeaseMinutes,
               nullptr,
               // 0 stores the default; dnsmasq serves no lease shorter than two
               // minutes, so a shorter one is stored as that and the read shows
               // what is served.
               [](const ServerSettings& s, ServerFragment& f) {
                   // The row's upper limit must hold before this runs: 35791394 * 60 is
                   // 2147483640, which just fits a 32-bit int, and one minute more would overflow.
                   // A request of 1 gives 60 seconds and is raised to the minimum by the next
                   // step.
                   f.conf.iLeaseTime = s.leaseMinutes != 0 ? s.leaseMinutes * 60 : kDefaultLeaseSeconds;
                   if (f.conf.iLeaseTime < kMinServedLeaseSeconds)
                       f.conf.iLeaseTime = kMinServedLeaseSeconds;
               },
               [](const ServerFragment& f, ServerSettings& s) {
                   // Division drops odd seconds: a stored 150 reads as 2 minutes, and writing that
                   // back would store 120. This is why the row's share copies the seconds directly
                   // instead of going through read and write.
                   s.leaseMinutes = f.conf.iLeaseTime != 0 ? f.conf.iLeaseTime / 60 : kUnsetLeaseMinutes;
               },
               "Lease time",
               "How long a client keeps an address before it must renew; 0 for 600 minutes.",
               "minutes",
               nullptr,
               "leasetime is not an int",
               "leasetime must be 0 to 35791394 minutes"},
           // The seconds as stored: the read shows whole minutes, the write
           // floors them at dnsmasq's two minutes.
           [](const ServerFragment& from, ServerFragment& to) { to.conf.iLeaseTime = from.conf.iLeaseTime; }),
    shared(Row{"domain",
               SettingType::Text,
               &ServerSettings::domain,
               "\"\"",
               {},
               0,
               0,
               [](const ServerSettings& s) -> std::optional<std::string> {
                   if (s.domain.empty() || isDnsmasqDomain(s.domain))
                       return std::nullopt;
                   return std::string("is not a valid domain name");
               },
               [](const ServerSettings& s, ServerFragment& f) {
                   copyText(f.conf.szDomain, sizeof(f.conf.szDomain), s.domain);
               },
               [](const ServerFragment& f, ServerSettings& s) { s.domain = f.conf.szDomain; },
               "Domain",
               "The domain that clients are given; empty for none."},
           shareText<&DHCP_SERVER_CONF::szDomain>),
    // dnsmasq sets the tag "known" for a client that a reservation names,
    // and the interface's name for a request that came in on it.
    Row{"denyUnknown",
        SettingType::Flag,
        &ServerSettings::denyUnknown,
        "false",
        {},
        0,
        0,
        nullptr,
        [](const ServerSettings& s, ServerFragment& f) {
            // For eth0 the line is "dhcp-ignore=tag:!known,tag:eth0". dnsmasq applies it when both
            // tags match, so without the second one unknown clients on other interfaces would be
            // ignored too. Off adds no line, which lets the pair of files disappear.
            if (s.denyUnknown)
                f.lines.push_back("dhcp-ignore=tag:!known,tag:" + f.ifname);
        },
        [](const ServerFragment& f, ServerSettings& s) {
            // Has to be spelled exactly as the write above builds it, since whole lines are
            // compared; a change to one needs the same change in the other.
            const std::string line = "dhcp-ignore=tag:!known,tag:" + f.ifname;
            s.denyUnknown = std::find(f.lines.begin(), f.lines.end(), line) != f.lines.end();
        },
        "Serve only reserved clients",
        "Clients without a reservation get no address on this interface, network boot included; reserved "
        "clients get theirs as before.",
        "",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        2,
        [](const ServerSettings& s) -> std::optional<std::string> {
            // The switch is tested first, so the reservations and the switched-off record are not
            // read while it is off.
            if (!s.denyUnknown || anyReservationServed(s))
                return std::nullopt;
            return std::string("is on, but no reservation lies in a subnet that this interface serves: no client "
                               "gets an address");
        }},
};

} // namespace

const SettingTable<ServerSettings, ServerFragment>& serverSettingTable()
{
    return kTable;
}

const SettingTable<ServerSettings, ServerFragment>& serverSettingRows(int version)
{
    // Static because a reference to it is returned; it is built on the first call and reused. Any
    // version below 1 is treated as 1, any above gets the full table.
    static const SettingTable<ServerSettings, ServerFragment> v1 = settingsUpTo(kTable, 1);
    return version <= 1 ? v1 : kTable;
}

void copySharedMembers(const DHCP_SERVER_CONF* from, DHCP_SERVER_CONF& to)
{
    ServerFragment source;
    if (from != nullptr)
        source.conf = *from;
    const ServerSettings defaults = settingDefaults(kTable);
    ServerFragment target;
    // Starts from the record as it is, so that members without a share, such as the primary DNS
    // server, keep their values when the result is copied back.
    target.conf = to;
    for (const auto& row : kTable) {
        if (row.share == nullptr)
            continue;
        // With no source record, the row's own write puts its default into source, so the share
        // below works the same in both cases. A lease default of 600 minutes thus arrives as 36000
        // seconds. A row given a share therefore needs a write as well.
        if (from == nullptr)
            row.write(defaults, source);
        row.share(source, target);
    }
    to = target.conf;
}

std::string serverConfPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/server-") + ifname + ".conf";
}

std::string serverInfoPath(const std::string& ifname)
{
    return std::string(DHCPD_CONF_DIR "/server-") + ifname + ".info";
}

std::vector<std::string> storedServerLines(const std::string& ifname)
{
    std::vector<std::string> lines;
    const std::optional<std::string> text = readConfFile(serverConfPath(ifname));
    // A file that yields no content counts as having no lines, so every setting kept there reads
    // as its default.
    if (!text)
        return lines;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

void planServerFragment(ConfChange& change, const ServerSettings& settings)
{
    ServerFragment fragment;
    fragment.ifname = settings.ifname;
    // The fragment starts empty rather than from the stored lines, so a line that no row produces
    // is gone after the next set. Version 1 rows are left out because they fill conf, which is not
    // used here.
    for (const auto& row : kTable)
        if (row.since > 1 && row.write != nullptr)
            row.write(settings, fragment);
    if (fragment.lines.empty()) {
        change.remove(serverConfPath(settings.ifname));
        change.remove(serverInfoPath(settings.ifname));
        return;
    }
    std::string text = "# The server settings of " + settings.ifname + " beyond its subnets' own.\n";
    for (const std::string& line : fragment.lines)
        text += line + "\n";
    change.write(serverConfPath(settings.ifname), text);
    // Says enabled whatever the settings' own enable is, because the network script serves the
    // .conf according to this file.
    change.write(serverInfoPath(settings.ifname), formatEnableInfo(true));
}

} // namespace orva
