/*
 * Turns log lines into records that hold offsets into the text instead of copies, so a record is
 * usable only together with the text it was read from. readLeaseTable cuts the text into lines,
 * readLeaseLine splits each one and placeLeaseFields stores the places. The reservation is looked
 * up later, when reservationOf is first asked for a record, and the answer stays in that record.
 */
#include "lease_line.h"

#include "lease_clock.h"
#include "lease_text.h"
#include "olibc.h"
#include "reservation_index.h"

#include <cstring>

namespace orva {

namespace {

// Where the field stands in the text, and its length cut to what a buffer
// of cap bytes (NUL included) holds.
void placeField(std::string_view text, std::string_view field, size_t cap, uint32_t* at, uint16_t* length)
{
    *at = static_cast<uint32_t>(field.data() - text.data());
    *length = static_cast<uint16_t>(field.size() < cap - 1 ? field.size() : cap - 1);
}

} // namespace

void placeLeaseFields(std::string_view text, size_t at, size_t length, int64_t expiry, std::string_view client,
                      std::string_view address, std::string_view hostName, std::string_view ifName, LeaseLine& record)
{
    record = LeaseLine();
    record.lineAt = static_cast<uint32_t>(at);
    record.lineLength = static_cast<uint32_t>(length);
    record.readable = true;
    record.expiry = expiry;
    placeField(text, client, kLeaseClientCap, &record.clientAt, &record.clientLength);
    placeField(text, address, kLeaseAddressCap, &record.addressAt, &record.addressLength);
    // An absent host name may be a view without data, whose pointer cannot be subtracted from the
    // text's; the address's place with length 0 keeps hostOf within the text.
    if (hostName.empty())
        record.hostAt = record.addressAt;
    else
        placeField(text, hostName, kLeaseHostNameCap, &record.hostAt, &record.hostLength);
    // Cut first, then stripped: that also takes off the line's "\n".
    const std::string_view cut = firstBytes(ifName, kLeaseIfNameCap - 1);
    memcpy(record.ifName, cut.data(), cut.size());
    record.ifName[cut.size()] = '\0';
    OLIBCStrTrimSpace(record.ifName, 0);
}

void readLeaseLine(std::string_view text, size_t at, size_t length, LeaseLine& record)
{
    LeaseFields fields;
    splitAtSpaces(cText(text.substr(at, length)), fields);
    // Too few fields: only the line's place is kept and readable stays false, so lineOf still
    // yields the whole line.
    if (fields.count < 4) {
        record = LeaseLine();
        record.lineAt = static_cast<uint32_t>(at);
        record.lineLength = static_cast<uint32_t>(length);
        return;
    }
    const bool shortForm = fields.count == 4;
    placeLeaseFields(text, at, length, parseExpiryNumber(fields.field[0]), fields.field[1], fields.field[2],
                     shortForm ? std::string_view() : fields.field[3], shortForm ? fields.field[3] : fields.field[4],
                     record);
}

void readLeaseTable(LeaseTable& table)
{
    const std::string_view text = table.text;
    table.records.clear();
    table.unreadable = 0;
    table.firstUnreadableLine = 0;
    table.cutRecords = 0;
    // Counted with memchr, which reads many bytes a step: a loop over the
    // bytes is not vectorized at -O2 and takes 2-3 ms of 6 MiB.
    size_t lines = 0;
    const char* const textEnd = text.data() + text.size();
    for (const char* p = text.data(); p != textEnd; ++p) {
        p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(textEnd - p)));
        if (p == nullptr)
            break;
        ++lines;
    }
    // One more for a last line without its newline.
    table.records.reserve(lines + 1);
    size_t start = 0;
    while (start < text.size()) {
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        table.records.emplace_back();
        readLeaseLine(text, start, end - start, table.records.back());
        // The record is already appended, so the size is this line's number counted from 1; the
        // increment inside the test lets only the first such line set it.
        if (text[start] == '\0' && table.unreadable++ == 0)
            table.firstUnreadableLine = table.records.size();
        start = end;
    }
}

int reservationOf(std::string_view text, LeaseLine& record, ReservationIndex& reservations)
{
    if (record.reserved == LeaseLine::kUnchecked) {
        // The index reads C texts.
        char client[kLeaseClientCap];
        char address[kLeaseAddressCap];
        const std::string_view c = clientOf(text, record);
        const std::string_view a = addressOf(text, record);
        // Both lengths were cut to one below their caps when placed, which leaves room for the
        // NUL.
        memcpy(client, c.data(), c.size());
        client[c.size()] = '\0';
        memcpy(address, a.data(), a.size());
        address[a.size()] = '\0';
        record.reserved = static_cast<int8_t>(findReservation(reservations, address, client));
    }
    return record.reserved;
}

int recordTimeLeft(std::string_view text, LeaseLine& record, ReservationIndex& reservations, int64_t grace,
                   int64_t now, char* expireText, RemainingTimeFailure* failure)
{
    // addSeconds holds the sum at the 64-bit limit, so a huge expiry plus grace does not wrap
    // round into the past.
    return timeLeftOfReserved(expireText, addSeconds(record.expiry, grace), reservationOf(text, record, reservations),
                              now, failure);
}

} // namespace orva
