// A lease-log line read once for a whole call: the update yields its records
// read, and the expiry pass, the reservation checks and the listing share
// them instead of splitting every line again.
#ifndef ORVA_LEASE_LEASE_LINE_H
#define ORVA_LEASE_LEASE_LINE_H

#include "lease_reading.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

struct ReservationIndex;

// The fields as readClientList delivers them, kept as places in the log's
// text (which stays whole for the call) rather than as copies. Places are
// 32-bit: a call refuses a log of 4 GiB or more.
struct LeaseLine {
    uint32_t lineAt = 0; // the line, its "\n" included
    uint32_t lineLength = 0;
    uint32_t clientAt = 0;  // field 1, cut to 1023 bytes
    uint32_t addressAt = 0; // field 2, cut to 45 bytes
    uint32_t hostAt = 0;    // field 3 of five, cut to 1023 bytes
    uint16_t clientLength = 0;
    uint16_t addressLength = 0;
    uint16_t hostLength = 0;
    bool readable = false; // four fields or more (as a C string sees the line)
    // findReservation's answer once it has been asked; kUnchecked before.
    int8_t reserved = kUnchecked;
    char ifName[kLeaseIfNameCap] = {}; // field 4 of five (3 of four), cut to 15, stripped
    int64_t expiry = 0;

    static constexpr int8_t kUnchecked = 2;
};

// A log's text and its lines read.
struct LeaseTable {
    std::string text;
    std::vector<LeaseLine> records; // one per line, in order
    size_t unreadable = 0;          // lines whose text is empty: they begin with a NUL
    size_t firstUnreadableLine = 0; // of the text that was read, from 1
    size_t cutRecords = 0;          // records that the update cut to their longest, at any step
};

// The largest log a table holds.
constexpr size_t kLeaseTableMaxBytes = UINT32_MAX - 1;

// Reads the line text[at, at + length) into the record.
void readLeaseLine(std::string_view text, size_t at, size_t length, LeaseLine& record);

// The record of a line of four or more fields whose fields the caller knows
// already: the client, the address, the host name ("" in the short form)
// and the interface, each a view into text.
void placeLeaseFields(std::string_view text, size_t at, size_t length, int64_t expiry, std::string_view client,
                      std::string_view address, std::string_view hostName, std::string_view ifName,
                      LeaseLine& record);

// Fills the records of the table from its text, one per line.
void readLeaseTable(LeaseTable& table);

// The record's parts in the text it was read from.
inline std::string_view lineOf(std::string_view text, const LeaseLine& r)
{
    return text.substr(r.lineAt, r.lineLength);
}
inline std::string_view clientOf(std::string_view text, const LeaseLine& r)
{
    return text.substr(r.clientAt, r.clientLength);
}
inline std::string_view addressOf(std::string_view text, const LeaseLine& r)
{
    return text.substr(r.addressAt, r.addressLength);
}
inline std::string_view hostOf(std::string_view text, const LeaseLine& r)
{
    return text.substr(r.hostAt, r.hostLength);
}

// findReservation for the record, asked once per record and call.
int reservationOf(std::string_view text, LeaseLine& record, ReservationIndex& reservations);

// The remaining-time text of a readable record as readClientList writes it
// into expireText (with the grace seconds added to its expiry, as the expiry
// pass asks); nonzero, with the reason in *failure, when it is not known.
int recordTimeLeft(std::string_view text, LeaseLine& record, ReservationIndex& reservations, int64_t grace,
                   int64_t now, char* expireText, RemainingTimeFailure* failure);

} // namespace orva

#endif
