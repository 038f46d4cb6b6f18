// The reservation list stored whole: the static-host file, its placeholder
// and the restart that hands them to dnsmasq.
#ifndef ORVA_CONF_RESERVATIONS_H
#define ORVA_CONF_RESERVATIONS_H

#include "util/error_reply.h"

#include <string>

namespace orva {

// Replaces the static-host file with hostLines (no lines, no file), rebuilds
// the static-host placeholder and restarts the service. A file that cannot
// be replaced is 4300 with a null body, before anything else.
Outcome storeReservations(const std::string& hostLines);

} // namespace orva

#endif
