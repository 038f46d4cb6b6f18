// The lease log /etc/dhcpd/dhcpd-leases.log: update from dnsmasq's lease
// file, expiry, and reading one record.
#ifndef ORVA_LEASE_LEASE_LOG_H
#define ORVA_LEASE_LEASE_LOG_H

#include "util/export.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

extern "C" {

ORVA_EXPORT int ORVADHCPUpdateLease(void);
ORVA_EXPORT int getExpireTime(char* szExpireTime, time_t expire, const char* szMac, const char* szIP);
ORVA_EXPORT int readClientList(char* client, char* address, char* hostName, char* expireText, char* ifName,
                               const char* line);
ORVA_EXPORT int ORVADHCPRemoveExpiredLease(void);

} // extern "C"

// The record in canonical form with the given expiry; "" for an empty or
// damaged record.
std::string rebuildLeaseRecord(const std::string& record, int64_t expiry);

namespace orva {

struct LeaseTable;

// The longest record the update writes (it was composed in a buffer of 1024
// bytes): a longer one is cut.
constexpr size_t kLeaseRecordMaxChars = 1023;

// ORVADHCPUpdateLease for a caller that holds the lease-log lock already;
// the log as the update leaves it goes to *log.
int updateLeaseLogHoldingLock(std::string* log = nullptr);

// The steps of the update, for a caller that holds the lock and writes the
// log itself. loadLeaseFile reads dnsmasq's lease file; loadLeaseLog creates a missing log and reads it (false, with
// the messages, when it cannot); updateLeaseText works out the log that the
// update leaves and reads it into updated (its text and records), logging
// the damaged lines; logUnreadableLines tells, in one message, the lines
// that cannot be read, which the update keeps as they are after the
// records; saveUpdatedLog replaces the log, with the update's messages
// (logSaveFailure) when it cannot.
bool loadLeaseFile(std::string& leases);
bool loadLeaseLog(std::string& log);

// What the update saw of dnsmasq's file, for a caller that keeps it to
// follow the file's later changes: per record of the updated table, the
// file's lines of five fields that set its expiry; the file's other lines
// (which the update passes over with a warning), by number (from 1) and
// place in the file.
struct LeaseFileJoin {
    struct Line {
        size_t number;
        size_t at;
    };
    std::vector<uint32_t> linesOfRecord;
    std::vector<Line> otherLines;
};
void updateLeaseText(std::string_view leases, std::string_view log, LeaseTable& updated,
                     LeaseFileJoin* join = nullptr);

// The update's warning for a line of dnsmasq's file (as a C string sees
// it) that is not of five fields.
void warnUnsplitLeaseLine(std::string_view line, size_t number);
void logUnreadableLines(const LeaseTable& table);
bool saveUpdatedLog(const std::string& text);
void logSaveFailure();

} // namespace orva

#endif
