// Putting a planned change in place and having the network script restart
// the service, with the restart's result counted: a restart that fails puts
// the previous files back and restarts again.
#ifndef ORVA_CONF_NETWORK_RESTART_H
#define ORVA_CONF_NETWORK_RESTART_H

#include "conf_change.h"
#include "util/error_reply.h"

#include <functional>
#include <optional>
#include <string>

namespace orva {

struct RestartResult {
    int status = 0;      // 0 success, else the script's exit status; negative when it could not be run
    std::string message; // what the script wrote (its first 4 KiB)
};

// Runs "/etc/rc.network nat-restart-dhcp" and waits, keeping its output.
RestartResult runNetworkRestart();

// The reply of a call whose change could not be written: nothing changed,
// nothing restarted. Given the appliance path that failed.
using WriteFailure = std::function<ErrorReply(const std::string& path)>;

// Told of the files that the running call changes, for the change history;
// one per thread, set by the call's recorder for the call's run.
class ChangeWitness {
public:
    virtual ~ChangeWitness() = default;
    // Before the journal; a text refuses the change (4300 with that "desc"),
    // and no file changes.
    virtual std::optional<std::string> committing(const ConfChange& previous, const ConfChange& change) = 0;
    // The restart failed and the files in previous were put back.
    virtual void putBack(const ConfChange& previous, const ConfChange& change) = 0;
};

// This thread's witness; null when no call is recorded.
ChangeWitness* changeWitness();
void setChangeWitness(ChangeWitness* witness);

// Commits the change with the DNS placeholder decided now
// (planDnsPlaceholder) and the client names pairs derived from the subnets
// it leaves (planDnsNames), then restarts. A failed restart is answered with 4300
// and a "desc" that carries the script's message, after the previous files
// have been put back and the service restarted with them.
Outcome commitAndRestart(const ConfChange& change, const WriteFailure& writeFailure);

} // namespace orva

#endif
