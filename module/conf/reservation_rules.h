// The reservation list as typed values and the rules a reservation must meet
// to be stored (conf/reservations.h stores them). The reservation set, its
// dry run and the lease reserve call all go through these, so that they
// never differ.
#ifndef ORVA_CONF_RESERVATION_RULES_H
#define ORVA_CONF_RESERVATION_RULES_H

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orva {

// The refusal of a MAC address typed a byte short or long.
constexpr const char* kMacBytesRefusal = "a MAC address has six bytes";

struct Reservation {
    bool byMac = false; // MAC address and IPv4, else client identifier and IPv6
    std::string client;
    std::string address;
    std::string hostname;
    int leaseSeconds = 86400; // the host line's lease time
    std::string comment;      // the administrator's note, kept beside the file ("" none)
};

// The stored entry of r's client and address; nullptr when there is none.
const Reservation* storedEntry(const std::vector<Reservation>& stored, const Reservation& r);
// The lease time stored for r's client and address; fallback when the
// stored list has no such entry.
int storedLeaseSeconds(const std::vector<Reservation>& stored, const Reservation& r, int fallback);

// The notes file beside the static-host file: one line per reservation with
// a note, "<client>\t<address>\t<note>" (the host line cannot hold it).
constexpr const char* kReservationNotesFile = "/etc/dhcpd/dhcpdStatic.notes";
// The notes file's text for the list (empty when no entry has a note).
std::string reservationNotesText(const std::vector<Reservation>& list);
// A note that the notes file can hold: printable, no tab, at most 255 bytes.
bool isReservationNote(const std::string& text);

// The first value of r that dnsmasq would refuse or read as something else,
// as a sentence ("\"x\" is no MAC address"); nullopt when r is servable.
// member, when given, receives the request member it is about ("mac",
// "clid", "ip", "hostname"; "" for the entry as a whole).
std::optional<std::string> servabilityProblem(const Reservation& r, const char** member = nullptr);

// r's host line, or the sentence why it cannot be stored: a value dnsmasq
// would not serve, a line too long for the file, or an IPv4 address that an
// earlier entry holds (dnsmasq refuses to start on that). reservedIPv4
// collects the IPv4 addresses seen so far.
std::optional<std::string> hostLineOf(const Reservation& r, std::set<std::string>& reservedIPv4, std::string& line,
                                      const char** member = nullptr);

// The stored reservations in file order; readable false when the file exists
// but cannot be read.
std::vector<Reservation> storedReservations(bool* readable = nullptr);

} // namespace orva

#endif
