/*
 * Checks reservations, turns them into static-host lines, and reads them back with their comments,
 * which live in a separate notes file. hostLineOf passes an entry through servabilityProblem
 * before formatting it. Host lines and notes are joined by client and address, the pair that
 * storedEntry also matches on, so an entry whose address changes no longer finds its old comment
 * or lease time.
 */
#include "reservation_rules.h"

#include "dhcp_server_conf.h"
#include "olibc.h"
#include "static_host_values.h"
#include "static_hosts.h"
#include "util/file_io.h"

#include "conf_change.h"

#include <algorithm>
#include <sstream>

namespace orva {

namespace {

// Values in sentences are quoted to at most this many characters.
constexpr size_t kQuotedChars = 64;

// Buffer sizes that readStaticConf fills.
constexpr size_t kClientBufLen = 1024;
constexpr size_t kAddressBufLen = 46;
constexpr size_t kHostnameBufLen = 1024;

std::string quoted(const std::string& value)
{
    return "\"" + value.substr(0, kQuotedChars) + "\"";
}

} // namespace

std::optional<std::string> servabilityProblem(const Reservation& r, const char** member)
{
    const char* ignored = nullptr;
    // Binds to the caller's pointer or, when member is null, to a local, so the steps below can
    // set it unconditionally. It is set before each check, so a refusal returns with the failing
    // member already named.
    const char*& about = member != nullptr ? *member : ignored;
    about = r.byMac ? "mac" : "clid";
    // Five or seven bytes given as a MAC address, or as a client identifier
    // beside an IPv4 address (where only a MAC address serves), are a MAC
    // address mistyped: said so, rather than blaming the address.
    if (isMacTypoText(r.client) && (r.byMac || isHostLineIPv4(r.address)))
        return kMacBytesRefusal;
    if (r.byMac ? !isMacAddressText(r.client) : !isHexClientIdText(r.client))
        return quoted(r.client) + (r.byMac ? " is no MAC address" : " is no client identifier of hex bytes");
    about = "ip";
    if (r.byMac ? !isHostLineIPv4(r.address) : !isHostLineIPv6(r.address))
        return quoted(r.address) + (r.byMac ? " is no IPv4 address" : " is no IPv6 address");
    about = "hostname";
    if (!r.hostname.empty() && !isHostLineHostname(r.hostname))
        return quoted(r.hostname) + " is no host name that dnsmasq takes";
    about = "";
    return std::nullopt;
}

// Pass the same set for a whole list. An address enters it only after the other checks, so a
// refused entry does not block a later one.
std::optional<std::string> hostLineOf(const Reservation& r, std::set<std::string>& reservedIPv4, std::string& line,
                                      const char** member)
{
    if (std::optional<std::string> problem = servabilityProblem(r, member))
        return problem;
    line = formatStaticHostLine(r.byMac ? STATIC_HOST_FORMAT_V4 : STATIC_HOST_FORMAT_V6, r.client.c_str(),
                                r.address.c_str(), r.hostname.c_str(), r.leaseSeconds);
    // Here member already points to the empty string from servabilityProblem: the length belongs
    // to no single field.
    if (line.size() > kStaticHostLineMaxChars)
        return "host line longer than " + std::to_string(kStaticHostLineMaxChars) + " characters";
    if (r.byMac) {
        if (member != nullptr)
            *member = "ip";
        if (!reservedIPv4.insert(r.address).second)
            return "IPv4 address " + r.address + " is reserved twice";
    }
    return std::nullopt;
}

std::vector<Reservation> storedReservations(bool* readable)
{
    std::vector<Reservation> out;
    if (readable != nullptr)
        *readable = true;
    // No file means no reservations and still counts as readable; a file that exists but cannot be
    // opened clears the flag.
    if (OLIBCFileExist(DHCPD_STATIC_FILE) != 1)
        return out;
    Stream in = openStream(DHCPD_STATIC_FILE, "r");
    if (!in) {
        if (readable != nullptr)
            *readable = false;
        return out;
    }
    std::string line;
    while (readLine(in.get(), line)) {
        char client[kClientBufLen] = {};
        char address[kAddressBufLen] = {};
        char hostname[kHostnameBufLen] = {};
        if (readStaticConf(client, address, hostname, line.c_str()) < 4)
            continue;
        Reservation r;
        r.byMac = line.find("dhcp-host=id:") == std::string::npos;
        r.client = client;
        r.address = address;
        r.hostname = hostname;
        // The lease time is the line's last field.
        std::string last = line.substr(line.rfind(',') + 1);
        last.erase(last.find_last_not_of("\r\n \t") + 1);
        // The ten-digit limit keeps stoll in range, and the clamp then fits the value into an int:
        // 9999999999 becomes 2147483647. Other text, such as 12h, leaves the default lease time.
        if (!last.empty() && last.size() <= 10 && last.find_first_not_of("0123456789") == std::string::npos)
            r.leaseSeconds = static_cast<int>(std::min(std::stoll(last), 2147483647LL));
        out.push_back(r);
    }
    if (const std::optional<std::string> notes = readConfFile(kReservationNotesFile)) {
        std::istringstream lines(*notes);
        std::string noteLine;
        while (std::getline(lines, noteLine)) {
            const size_t a = noteLine.find('\t');
            // A missing first tab carries over to b, so one test skips lines with fewer than two
            // tabs.
            const size_t b = a == std::string::npos ? a : noteLine.find('\t', a + 1);
            if (b == std::string::npos)
                continue;
            for (Reservation& r : out)
                if (r.client == noteLine.substr(0, a) && r.address == noteLine.substr(a + 1, b - a - 1))
                    r.comment = noteLine.substr(b + 1);
        }
    }
    return out;
}

// The result points into stored, so it is valid only while that vector is neither changed nor
// destroyed.
const Reservation* storedEntry(const std::vector<Reservation>& stored, const Reservation& r)
{
    for (const Reservation& s : stored)
        if (s.client == r.client && s.address == r.address)
            return &s;
    return nullptr;
}

int storedLeaseSeconds(const std::vector<Reservation>& stored, const Reservation& r, int fallback)
{
    const Reservation* s = storedEntry(stored, r);
    return s != nullptr ? s->leaseSeconds : fallback;
}

bool isReservationNote(const std::string& text)
{
    if (text.size() > 255)
        return false;
    // A tab or line end would break the notes format. The unsigned cast lets bytes from 0x80 up,
    // as in UTF-8 text, pass where char is signed.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Comments must have passed isReservationNote, since nothing is escaped here.
std::string reservationNotesText(const std::vector<Reservation>& list)
{
    std::string text;
    for (const Reservation& r : list)
        if (!r.comment.empty())
            text += r.client + "\t" + r.address + "\t" + r.comment + "\n";
    return text;
}

} // namespace orva
