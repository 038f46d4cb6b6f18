// The lease history at 100,000 events: the questions the module's calls ask
// (by address, by client, by time, last seen), each with the read-only open
// a call makes, on a database as the recorder leaves it; one event recorded
// as the recorder records it (open, schema check, insert); and the file's
// size per 100,000 events.
//
// Two shapes of history: 1,000 clients over 250 addresses (400 events an
// address, a LAN of short leases renewed all day), and one address that
// holds all 100,000 events (the worst case for a query by address: every
// row matches and is counted).
#include "history/history_db.h"
#include "history/lease_event.h"
#include "history/lease_event_store.h"
#include "history/lease_history_query.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kEvents = 100000;
constexpr int64_t kStart = 1800000000;
constexpr int64_t kStep = 60; // one event a minute: 100,000 span about 69 days

std::string macOf(int i)
{
    char mac[18];
    snprintf(mac, sizeof(mac), "02:13:00:00:%02x:%02x", (i >> 8) & 0xff, i & 0xff);
    return mac;
}

std::string ipOf(int i)
{
    return "10.213.0." + std::to_string(1 + i % 250);
}

// A database of kEvents events; addresses 1 or 250, clients 1,000.
class History {
public:
    explicit History(int addresses)
    {
        char dir[] = "/tmp/orva-history-bench.XXXXXX";
        if (mkdtemp(dir) == nullptr)
            abort();
        dir_ = dir;
        path_ = dir_ + "/history.db";
        orva::HistoryDb db;
        if (db.openForWriting(path_, 1000, orva::kLeaseEventSchema) != orva::HistoryOpen::Ready || !db.exec("BEGIN"))
            abort();
        const orva::LeaseRetention keepAll{1LL << 40, 1LL << 40, 0, 0};
        const orva::LeaseEventKind kinds[] = {orva::LeaseEventKind::Granted, orva::LeaseEventKind::Renewed,
                                              orva::LeaseEventKind::Renewed, orva::LeaseEventKind::Released};
        for (int i = 0; i < kEvents; ++i) {
            orva::LeaseEvent e;
            e.time = kStart + i * kStep;
            e.kind = kinds[i % 4];
            const int client = (i / 4) % 1000;
            e.ip = addresses == 1 ? ipOf(0) : ipOf(client % addresses);
            e.client = macOf(client);
            e.clientId = "01:" + e.client;
            e.hostname = "host-" + std::to_string(client);
            e.ifname = "eth0";
            e.expiry = e.time + 5400;
            std::string error;
            if (!orva::recordLeaseEvent(db, e, keepAll, e.time, &error))
                abort();
        }
        if (!db.exec("COMMIT") || !db.exec("PRAGMA wal_checkpoint(TRUNCATE)"))
            abort();
    }
    ~History()
    {
        std::string command = "rm -rf '" + dir_ + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }

    const std::string& path() const { return path_; }
    double bytes() const
    {
        struct stat st;
        return stat(path_.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
    }

private:
    std::string dir_;
    std::string path_;
};

History& spread()
{
    static History h(250);
    return h;
}

History& oneAddress()
{
    static History h(1);
    return h;
}

// One call's work: open read only, ask, close.
void query(benchmark::State& state, History& h, const orva::LeaseHistoryQuery& q)
{
    size_t rows = 0;
    for (auto _ : state) {
        orva::HistoryDb db;
        orva::LeaseHistoryPage page;
        if (db.openForReading(h.path(), 250, orva::kLeaseEventTable) != orva::HistoryOpen::Ready ||
            orva::listLeaseEvents(db, q, page) != orva::HistoryOpen::Ready)
            state.SkipWithError(db.error().c_str());
        rows = page.events.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["db_MiB_per_100k_events"] = h.bytes() / (1024.0 * 1024.0);
}

orva::LeaseHistoryQuery byAddress()
{
    orva::LeaseHistoryQuery q;
    q.ip = ipOf(0);
    return q;
}

void BM_ByAddress(benchmark::State& state)
{
    query(state, spread(), byAddress());
}

void BM_ByAddressHoldingEveryEvent(benchmark::State& state)
{
    query(state, oneAddress(), byAddress());
}

void BM_ByAddressInAnHour(benchmark::State& state)
{
    orva::LeaseHistoryQuery q = byAddress();
    q.from = kStart + 50000 * kStep;
    q.to = q.from + 3600;
    query(state, oneAddress(), q);
}

void BM_ByClient(benchmark::State& state)
{
    orva::LeaseHistoryQuery q;
    q.client = macOf(7);
    query(state, spread(), q);
}

void BM_ByClientId(benchmark::State& state)
{
    orva::LeaseHistoryQuery q;
    q.client = "01:" + macOf(7);
    query(state, spread(), q);
}

void BM_AllInADay(benchmark::State& state)
{
    orva::LeaseHistoryQuery q;
    q.from = kStart + 50000 * kStep;
    q.to = q.from + 86400;
    query(state, spread(), q);
}

void BM_LastSeenOf1000Clients(benchmark::State& state)
{
    std::vector<std::string> clients;
    clients.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        clients.push_back(macOf(i));
    for (auto _ : state) {
        orva::HistoryDb db;
        std::vector<orva::LastSeen> seen;
        if (db.openForReading(spread().path(), 250, orva::kLeaseEventTable) != orva::HistoryOpen::Ready ||
            orva::lastSeenOf(db, clients, seen) != orva::HistoryOpen::Ready)
            state.SkipWithError(db.error().c_str());
        benchmark::DoNotOptimize(seen);
    }
}

// What one run of the recorder does after its start: open (WAL, schema),
// insert, close. The database grows by one event per iteration.
void BM_RecordOneEvent(benchmark::State& state)
{
    History& h = spread();
    orva::LeaseEvent e;
    e.kind = orva::LeaseEventKind::Renewed;
    e.ip = ipOf(3);
    e.client = macOf(3);
    e.ifname = "eth0";
    int64_t t = kStart + kEvents * kStep;
    for (auto _ : state) {
        orva::HistoryDb db;
        std::string error;
        e.time = ++t;
        e.expiry = t + 5400;
        if (db.openForWriting(h.path(), 1000, orva::kLeaseEventSchema) != orva::HistoryOpen::Ready ||
            !orva::recordLeaseEvent(db, e, orva::LeaseRetention(), t, &error))
            state.SkipWithError(error.c_str());
    }
}

} // namespace

BENCHMARK(BM_ByAddress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByAddressHoldingEveryEvent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByAddressInAnHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByClient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByClientId)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllInADay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastSeenOf1000Clients)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordOneEvent)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
