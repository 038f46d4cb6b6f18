// dhcp-lease-event: records one lease event in the history database.
//
//   dhcp-lease-event DATABASE ACTION CLIENT ADDRESS [HOSTNAME]
//
// The lease-log writer (dnsmasq's --dhcp-script) runs it with its own
// arguments and environment (DNSMASQ_LEASE_EXPIRES, DNSMASQ_INTERFACE, ...)
// before it writes the lease log. dnsmasq runs its script one run at a time
// and queues the events behind it, so a run is kept short: a lock is waited
// for at most one second, and an alarm ends the program after three
// seconds whatever it is waiting for (SQLite's journal undoes what a killed
// run left half done). Exit 0 when the event was recorded or the run is one
// that records none, 1 with a message on standard error (which dnsmasq
// logs) when it could not be recorded; the writer goes on either way.
#include "history/history_db.h"
#include "history/lease_event.h"
#include "history/lease_event_store.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr int kBusyMillis = 1000;
constexpr unsigned kHardLimitSeconds = 3;

std::string envOf(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

std::string argOf(int argc, char** argv, int index)
{
    return index < argc ? argv[index] : "";
}

int refuse(const orva::ScriptRun& run, const std::string& why)
{
    fprintf(stderr, "dhcp-lease-event: %s %s not recorded: %s\n", run.action.c_str(), run.ip.c_str(), why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    alarm(kHardLimitSeconds);
    if (argc < 3) {
        fprintf(stderr, "usage: dhcp-lease-event DATABASE ACTION CLIENT ADDRESS [HOSTNAME]\n");
        return 2;
    }
    orva::ScriptRun run;
    run.action = argv[2];
    run.client = argOf(argc, argv, 3);
    run.ip = argOf(argc, argv, 4);
    run.hostname = argOf(argc, argv, 5);
    run.interface = envOf("DNSMASQ_INTERFACE");
    run.clientId = envOf("DNSMASQ_CLIENT_ID");
    run.leaseExpires = envOf("DNSMASQ_LEASE_EXPIRES");
    run.leaseLength = envOf("DNSMASQ_LEASE_LENGTH");
    run.timeRemaining = envOf("DNSMASQ_TIME_REMAINING");
    // The printable part only: the address goes into messages.
    if (run.ip.size() > 64 || run.ip.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos)
        run.ip = "(an address that is none)";

    const int64_t now = time(nullptr);
    std::string why;
    const std::optional<orva::LeaseEvent> event = orva::leaseEventOf(run, now, &why);
    if (!event)
        return why.empty() ? 0 : refuse(run, why);

    orva::HistoryDb db;
    if (db.openForWriting(argv[1], kBusyMillis, orva::kLeaseEventSchema) != orva::HistoryOpen::Ready)
        return refuse(run, std::string(argv[1]) + ": " + db.error());
    std::string error;
    if (!orva::recordLeaseEvent(db, *event, orva::LeaseRetention(), now, &error))
        return refuse(run, error);
    if (!error.empty())
        fprintf(stderr, "dhcp-lease-event: %s\n", error.c_str());
    return 0;
}
