/*
 * Replaces or removes an interface's pair of files in one change, with the lock held from the
 * revision check through the restart.
 */
#include "interface_pair.h"

#include "conf_change.h"
#include "config_lock.h"
#include "subnet_files.h"

namespace orva {

Outcome storeInterfacePair(Revised part, const std::string& ifname, const std::optional<std::string>& revision,
                           const InterfacePair& pair, const std::function<std::optional<PairContent>()>& content,
                           const WriteFailure& writeFailure)
{
    const ConfigLock lock;
    if (!lock.held())
        return configLockFailure();
    if (Outcome stale = checkRevision(part, ifname, revision))
        return stale;
    ConfChange change;
    // Called only once the revision has passed. A pair that is not served is still written, its
    // .info saying so; only nullopt removes the files.
    if (const std::optional<PairContent> wanted = content()) {
        change.write(pair.confPath, wanted->fragment);
        change.write(pair.infoPath, formatEnableInfo(wanted->served));
    } else {
        change.remove(pair.confPath);
        change.remove(pair.infoPath);
    }
    return commitAndRestart(change, writeFailure);
}

} // namespace orva
