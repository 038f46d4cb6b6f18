// The expiry pass worked out on a lease table, for the callers that write
// the log themselves: ORVADHCPRemoveExpiredLease and the client list, which
// writes the update and the pass at once.
#ifndef ORVA_LEASE_LEASE_EXPIRY_H
#define ORVA_LEASE_LEASE_EXPIRY_H

#include "lease_reading.h"
#include "lease_line.h"
#include "line_removal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orva {

struct ReservationIndex;

// A lease counts as over only an hour after its expiry.
constexpr int64_t kExpiryGraceSeconds = 3600;

// A record whose remaining time could not be worked out: it stays.
struct UnworkedLine {
    size_t line;
    RemainingTimeFailure failure;
};

struct ExpiryPlan {
    LineRemovalPlan removals; // per line of the table
    std::vector<UnworkedLine> unworked;
    std::vector<size_t> expiredLine; // the lines of expired records, in order
    // The stripped text of the first expired record and of the one whose
    // removal failed, as the messages quote them.
    std::string firstExpired;
    std::string failedExpired;
    size_t lineCount = 0;
};

// Which lines the pass removes at now. Asks the reservation of every
// readable record (the answers stay in the records). Logs nothing.
ExpiryPlan planExpiry(LeaseTable& table, ReservationIndex& reservations, int64_t now);

// The table's text without the removed lines.
std::string keptText(const LeaseTable& table, const ExpiryPlan& plan);

// Logs the pass's messages and yields its result (0, or -1 when a removal
// failed); written false when the log could not be written, so that not one
// removal took place.
int reportExpiry(const ExpiryPlan& plan, bool written);

// Removes the temporary copy that older versions of the pass used.
void removeLeftoverCopy();

} // namespace orva

#endif
