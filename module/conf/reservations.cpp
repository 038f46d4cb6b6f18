#include "reservations.h"

#include "activation.h"
#include "dhcp_server_conf.h"
#include "olibc.h"
#include "placeholders.h"
#include "util/file_io.h"
#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

// Replaces the static-host file whole; no reservations, no file.
bool storeHostLines(const std::string& hostLines)
{
    if (hostLines.empty()) {
        OLIBCSysRemove(DHCPD_STATIC_FILE); // a missing file is no error
        return OLIBCFileExist(DHCPD_STATIC_FILE) != 1;
    }
    return replaceFile(DHCPD_STATIC_FILE, hostLines);
}

} // namespace

Outcome storeReservations(const std::string& hostLines)
{
    if (!storeHostLines(hostLines)) {
        LOG_ERROR("Cannot write %s", DHCPD_STATIC_FILE);
        return ErrorReply{kCodeOperationFailed, Json::Value()};
    }
    // Neither result stops the call: the reservations are stored, and the
    // placeholder and the restart log their own failures.
    ORVADHCPGenFakeStaticFile();
    restartDHCPServer();
    return std::nullopt;
}

} // namespace orva
