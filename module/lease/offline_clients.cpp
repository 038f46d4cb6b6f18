/*
 * Gathers the lowered clients of the running leases in a hash set, then copies, in order, each
 * reservation whose lowered client is missing from it.
 */
#include "offline_clients.h"

#include <cctype>
#include <string>
#include <unordered_set>

namespace orva {

namespace {

std::string lowered(std::string text)
{
    // The cast matters: tolower is undefined for negative values other than EOF, which bytes above
    // 127 become where char is signed.
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::vector<Reservation> offlineReservations(const std::vector<Reservation>& reservations,
                                             const std::vector<LeaseRecord>& leases, int64_t now)
{
    std::unordered_set<std::string> online;
    for (const LeaseRecord& lease : leases) {
        if (lease.expiry == 0 || lease.expiry > now)
            online.insert(lowered(lease.client));
    }
    std::vector<Reservation> offline;
    for (const Reservation& r : reservations) {
        if (online.count(lowered(r.client)) == 0)
            offline.push_back(r);
    }
    return offline;
}

} // namespace orva
