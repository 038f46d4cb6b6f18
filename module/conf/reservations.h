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

// Replaces the static-host file with hostLines (no lines, no file) and the
// static-host placeholder together under the configuration lock, and
// restarts the service. A file that cannot be written is 4300 with a null
// body, with nothing changed; a failed restart puts both back and is 4300
// with the network script's words in "desc".
// revision, when given, must be the stored list's (conf/revision.h).
// notes, when given, is the notes file's new text (conf/reservation_rules.h;
// empty: no file), changed in the same all-or-nothing change; absent leaves
// the notes file as it is.
Outcome storeReservations(const std::string& hostLines, const std::optional<std::string>& revision = std::nullopt,
                          const std::string* notes = nullptr);
// The same for a caller that holds the ConfigLock already (a call that reads
// the list, changes it and stores it under one hold).
Outcome storeReservationsHoldingLock(const std::string& hostLines, const std::string* notes = nullptr);

} // namespace orva

#endif
