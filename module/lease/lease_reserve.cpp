#include "lease_reserve.h"

#include "conf/config_lock.h"
#include "conf/revision.h"
#include "conf/dhcp_server_conf.h"
#include "conf/reservation_lease_time.h"
#include "conf/reservation_rules.h"
#include "conf/reservations.h"
#include "conf/static_host_values.h"
#include "lease_text.h"
#include "util/log.h"

#include <strings.h>
#include <vector>

static constexpr const char* kLogUnit = "dhcp_lease";

namespace orva {

namespace {

ReleaseResult refused(const std::string& desc)
{
    LOG_ERROR("%s", desc.c_str());
    return ReleaseResult{ReleaseStatus::Refused, desc};
}

// The "desc" of an error reply, or fallback for one without.
std::string descOf(const ErrorReply& reply, const char* fallback)
{
    const std::string key = "desc";
    const Json::Value* desc = reply.body.isObject() ? reply.body.find(key.data(), key.data() + key.size()) : nullptr;
    return desc != nullptr && desc->isString() ? desc->asString() : fallback;
}

ReleaseResult failed(const std::string& desc)
{
    LOG_ERROR("%s", desc.c_str());
    return ReleaseResult{ReleaseStatus::Failed, desc};
}

// The stored list with r added, as host lines and notes; the sentence of
// the rule that refuses it otherwise.
std::optional<std::string> linesWith(const std::vector<Reservation>& stored, const Reservation& r,
                                     std::string& hostLines, std::string& notes)
{
    for (const Reservation& s : stored) {
        if (strcasecmp(s.client.c_str(), r.client.c_str()) == 0)
            return r.client + " is reserved already (" + s.address + ")";
    }
    std::set<std::string> reservedIPv4;
    std::vector<Reservation> all = stored;
    all.push_back(r);
    for (const Reservation& each : all) {
        std::string line;
        if (std::optional<std::string> problem = hostLineOf(each, reservedIPv4, line))
            return problem;
        hostLines += line + "\n";
    }
    notes = reservationNotesText(all);
    return std::nullopt;
}

} // namespace

ReleaseResult reserveLease(const std::string& ifname, const std::string& ip, const ReserveChoice& choice)
{
    // One hold for reading the list, storing it with the new reservation,
    // and putting it back should the release fail.
    const ConfigLock lock;
    if (!lock.held())
        return failed(descOf(configLockFailure(), "cannot lock the DHCP server configuration"));
    if (Outcome stale = checkRevision(Revised::Reservations, std::string(), choice.revision))
        return failed(descOf(*stale, "the reservations changed since they were loaded; reload them"));
    std::vector<LeaseRecord> leases;
    const char* failure = nullptr;
    if (!refreshedLeaseRecords(leases, &failure))
        return failed(failure);
    const LeaseRecord* lease = findLease(leases, ifname, ip);
    if (lease == nullptr)
        return refused("no lease of " + ip + " on " + ifname);
    // Checked first: a reservation that stays while its lease goes on would
    // not take effect.
    const std::string reason = unreleasableReason(*lease);
    if (!reason.empty())
        return refused(reason);

    Reservation r;
    r.byMac = lease->ipv4;
    r.client = lease->client;
    r.address = choice.address.value_or(lease->ip);
    if (choice.hostname)
        r.hostname = *choice.hostname;
    else if (isHostLineHostname(lease->hostname))
        r.hostname = lease->hostname;
    r.comment = choice.comment.value_or("");
    // The client keeps the lease time it has been getting.
    r.leaseSeconds = newReservationLeaseSeconds(r, ifname);

    bool readable = true;
    const std::vector<Reservation> stored = storedReservations(&readable);
    if (!readable)
        return failed("cannot read the reservations");
    if (stored.size() >= kMaxReservations)
        return refused("the reservation list holds " + std::to_string(kMaxReservations) +
                       " reservations, the most it may have");
    std::string hostLines;
    std::string notes;
    if (std::optional<std::string> problem = linesWith(stored, r, hostLines, notes))
        return refused(*problem);
    // Released before the restart that the store makes: the restarted
    // dnsmasq reports every lease it reads back from its file to its lease
    // script, which writes each to the lease log after it; a lease released
    // only then would come back to the log, at an address the client no
    // longer gets. A release that fails leaves the reservations as they were.
    ReleaseResult released = releaseRecord(*lease);
    if (released.status != ReleaseStatus::Released)
        return released;
    // Stored as the reservation set stores its list: the file and the
    // placeholder together, and the restart.
    if (const Outcome notStored = storeReservationsHoldingLock(hostLines, notes))
        return failed(descOf(*notStored, "cannot write the reservations") + "; the lease was released");
    return released;
}

} // namespace orva
