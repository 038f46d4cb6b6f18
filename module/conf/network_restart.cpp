#include "network_restart.h"

#include "activation.h"
#include "dns_names.h"
#include "placeholders.h"
#include "dhcp_server_conf.h"
#include "util/file_io.h"
#include "util/log.h"
#include "util/process_run.h"

// What the restart step logs is what the calls log.
static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

namespace {

thread_local ChangeWitness* tWitness = nullptr;

} // namespace

ChangeWitness* changeWitness()
{
    return tWitness;
}

void setChangeWitness(ChangeWitness* witness)
{
    tWitness = witness;
}

RestartResult runNetworkRestart()
{
    RestartResult result;
    result.status = -1;
    const std::string script = resolvePath(ORVA_NETWORK_SCRIPT);
    if (script.empty())
        return result;
    ProcessResult run = runProcess({script, ORVA_RESTART_DHCP_ARG});
    result.status = run.status;
    result.message = std::move(run.output);
    if (result.status >= 0)
        noteRestartResult(result.status);
    return result;
}

Outcome commitAndRestart(const ConfChange& change, const WriteFailure& writeFailure)
{
    // Whichever call restarts it, dnsmasq starts with its DNS side off while
    // "named" runs, so that it never takes port 53 from it.
    ConfChange withDns = change;
    planDnsPlaceholder(withDns);
    // The client names in dnsmasq's DNS follow the subnets this change leaves.
    planDnsNames(withDns);
    ConfChange previous;
    // The history records the change before its journal: a change that
    // cannot be recorded is not made.
    ChangeWitness* const witness = changeWitness();
    std::optional<std::string> unrecorded;
    const auto record = [&](const ConfChange& before, const ConfChange& after) {
        unrecorded = witness != nullptr ? witness->committing(before, after) : std::nullopt;
        return !unrecorded;
    };
    if (const std::optional<std::string> failed = commitChange(withDns, previous, record))
        return unrecorded ? operationFailed(*unrecorded) : writeFailure(*failed);
    const RestartResult restart = runNetworkRestart();
    if (restart.status == 0)
        return std::nullopt;

    // The service is down or serves what it had: put the previous files back,
    // the DNS placeholder as it was too (they are the files that served), and
    // start it with them.
    ConfChange ignored;
    const bool restored = !commitChange(previous, ignored);
    if (!restored)
        LOG_ERROR("Cannot put the previous configuration back");
    else if (witness != nullptr)
        witness->putBack(previous, withDns);
    const RestartResult again = runNetworkRestart();
    if (again.status != 0)
        LOG_ERROR("Restart with the previous configuration failed too: %s", oneLine(again.message).c_str());

    std::string desc;
    if (restart.status < 0) {
        LOG_ERROR("Failed to execute /etc/rc.network nat-restart-dhcp");
        desc = "Failed to execute /etc/rc.network nat-restart-dhcp";
    } else {
        const std::string message = oneLine(restart.message);
        LOG_ERROR("Restarting the DHCP service failed (exit %d): %s", restart.status, message.c_str());
        // The reply says which files the service now has: the previous
        // ones, or (a disk that filled meanwhile) still this call's.
        desc = std::string("restarting the DHCP service failed, ") +
               (restored ? "the previous configuration is back: "
                         : "and the previous configuration could not be put back: ") +
               (message.empty() ? "the network script exited " + std::to_string(restart.status) : message);
    }
    return operationFailed(desc);
}

} // namespace orva
