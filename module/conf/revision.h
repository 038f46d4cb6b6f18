// The revision of a configuration: a hash of the files it is stored in, so
// that a caller can say which state its edit was made on and a set over a
// state that changed meanwhile is refused instead of undoing the other
// change. Opaque to callers: 16 hex digits, compared only for equality.
#ifndef ORVA_CONF_REVISION_H
#define ORVA_CONF_REVISION_H

#include "util/error_reply.h"

#include <optional>
#include <string>

namespace orva {

enum class Revised {
    ServerSettings, // the interface's ordinary and PXE pairs and its switched-off record
    NetworkBoot,    // the interface's PXE pair
    Wpad,           // the interface's WPAD settings file and fragment, and the system-wide proxy options
    Reservations,   // the static-host file (ifname unused)
    Ipv6,           // the interface's IPv6 pair
    Options,        // the interface's DHCP options pair
    BootFiles,      // the interface's network boot by architecture pair
};

std::string revisionOf(Revised what, const std::string& ifname);

// nullopt when given is absent or the stored revision; else 4300 with the
// "desc" that says what changed. Call it holding the configuration lock.
Outcome checkRevision(Revised what, const std::string& ifname, const std::optional<std::string>& given);

} // namespace orva

#endif
