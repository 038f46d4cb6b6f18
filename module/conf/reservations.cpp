/*
 * Gathers the static-host file, its placeholder and the notes file into one change, so that a
 * single commit and restart covers all three. The locking entry point checks the revision and then
 * takes the same path as a caller that already holds the lock.
 */
#include "reservations.h"

#include "config_lock.h"
#include "conf_change.h"
#include "dhcp_server_conf.h"
#include "network_restart.h"
#include "placeholders.h"
#include "reservation_rules.h"
#include "revision.h"
#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

Outcome storeReservations(const std::string& hostLines, const std::string& notes,
                          const std::optional<std::string>& revision)
{
    const ConfigLock lock;
    if (!lock.held())
        return ErrorReply{kCodeOperationFailed, Json::Value()};
    // Compared under the lock, so that no other holder of it can change the list between this
    // check and the commit.
    if (Outcome stale = checkRevision(Revised::Reservations, std::string(), revision))
        return stale;
    return storeReservationsHoldingLock(hostLines, notes);
}

Outcome storeReservationsHoldingLock(const std::string& hostLines, const std::string& notes)
{
    // No reservations, no file; the placeholder carries the lines either way.
    ConfChange change;
    if (hostLines.empty())
        change.remove(DHCPD_STATIC_FILE);
    else
        change.write(DHCPD_STATIC_FILE, hostLines);
    planStaticPlaceholder(change, hostLines);
    if (notes.empty())
        change.remove(kReservationNotesFile);
    else
        change.write(kReservationNotesFile, notes);
    return commitAndRestart(change, [](const std::string& path) {
        LOG_ERROR("Cannot write %s", path.c_str());
        return ErrorReply{kCodeOperationFailed, Json::Value()};
    });
}

} // namespace orva
