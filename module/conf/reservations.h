// The reservation list stored whole: the static-host file, its placeholder
// and the restart that hands them to dnsmasq.
#ifndef ORVA_CONF_RESERVATIONS_H
#define ORVA_CONF_RESERVATIONS_H

#include "util/error_reply.h"

#include <cstddef>
#include <optional>
#include <string>

namespace orva {

// The most reservations one list may hold; dnsmasq checks and loads this
// many host lines in well under a second.
constexpr size_t kMaxReservations = 10000;

// Replaces the static-host file with hostLines (no lines, no file), the
// notes file with notes (reservationNotesText of the same list; empty: no
// file) and the static-host placeholder together under the configuration
// lock, and restarts the service. Every writer gives the notes, so that a
// note never outlives its entry (a later entry for the same client and
// address would show it). A file that cannot be written is 4300 with a
// null body, with nothing changed; a failed restart puts all back and is
// 4300 with the network script's words in "desc".
// revision, when given, must be the stored list's (conf/revision.h).
Outcome storeReservations(const std::string& hostLines, const std::string& notes,
                          const std::optional<std::string>& revision = std::nullopt);
// The same for a caller that holds the ConfigLock already (a call that reads
// the list, changes it and stores it under one hold).
Outcome storeReservationsHoldingLock(const std::string& hostLines, const std::string& notes);

} // namespace orva

#endif
