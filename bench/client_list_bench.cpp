// The client-list call at appliance scale: N lease-log records, dnsmasq's
// lease file for them, N/10 reservations, a tenth of the records over for
// more than an hour. Times one whole call (the first after a change, and
// one on files that did not change since the last), each of its steps, and
// the reservation lookups at their worst.
//
//   client_list_bench                        the Google Benchmark runs
//   client_list_bench --write-root=DIR N     writes such a root into DIR
//   client_list_bench --call-once=DIR        one version-2 call on DIR, in a
//                                            fresh process: wall time, peak RSS
// bench/client_list_call.sh runs `webapi call` itself on such a root.
#include "api/api_table.h"
#include "api/client_list.h"
#include "lease/lease_clock.h"
#include "lease/lease_log.h"
#include "lease/lease_line.h"
#include "lease/lease_refresh.h"
#include "lease/lease_text.h"
#include "lease/reservation_index.h"
#include "syslog_hook.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* kLog = "/etc/dhcpd/dhcpd-leases.log";

struct Fixture {
    std::string log;     // as the writer appends it: in lease order, not sorted
    std::string updated; // as the update leaves it
    std::string pruned;  // as the expiry pass leaves it
    std::string leases;
    std::string hosts;
};

std::string macOf(int i)
{
    char mac[18];
    snprintf(mac, sizeof(mac), "02:00:%02x:%02x:%02x:%02x", (i >> 24) & 0xff, (i >> 16) & 0xff, (i >> 8) & 0xff,
             i & 0xff);
    return mac;
}

std::string duidOf(int i)
{
    return "00:01:00:01:2a:3b:4c:5d:" + macOf(i);
}

std::string ipv4Of(int i)
{
    return "10." + std::to_string((i >> 16) & 0xff) + "." + std::to_string((i >> 8) & 0xff) + "." +
           std::to_string(i & 0xff);
}

std::string ipv6Of(int i)
{
    char text[64];
    snprintf(text, sizeof(text), "2001:db8::%x:%x", (i >> 16) & 0xffff, i & 0xffff);
    return text;
}

// Every tenth record an IPv6 lease; every tenth (another phase) over for
// more than an hour; every tenth client reserved: a third for another
// address, a third for its expired lease (which stays), a third for its
// IPv6 address.
Fixture makeFixture(int n)
{
    Fixture f;
    const long long now = static_cast<long long>(time(nullptr));
    std::mt19937 rng(1);
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (const int i : order) {
        const bool v6 = i % 10 == 3;
        const bool over = i % 10 == 7;
        const std::string client = v6 ? duidOf(i) : macOf(i);
        const std::string address = v6 ? ipv6Of(i) : ipv4Of(i);
        const long long expiry = over ? now - 7200 - i % 5000 : now + 600 + i % 86400;
        f.log += std::to_string(expiry - 300) + " " + client + " " + address + " host-" + std::to_string(i) +
                 " eth0\n";
        if (!over)
            f.leases += std::to_string(expiry) + " " + (v6 ? "12345" : client) + " " + address + " host-" +
                        std::to_string(i) + " " + (v6 ? client : "01:" + client) + "\n";
        if (i % 30 == 5 || i % 30 == 7 || i % 30 == 13) {
            const std::string reserved = i % 30 == 5 ? ipv4Of(i + 1) : address;
            f.hosts += v6 ? "dhcp-host=id:" + client + ",,[" + address + "],86400\n"
                          : "dhcp-host=" + client + ",host-" + std::to_string(i) + "," + reserved + ",86400\n";
        }
    }
    return f;
}

void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void writeRoot(const std::string& dir, const Fixture& f)
{
    writeText(dir + "/etc/dhcpd/dhcpd.info", "enable=\"yes\"\n");
    writeText(dir + kLog, f.log);
    writeText(dir + "/etc/dhcpd/dhcpd.conf.leases", f.leases);
    writeText(dir + "/etc/dhcpd/dhcpdStatic.ori", f.hosts);
}

std::string read(const std::string& path)
{
    std::string text;
    orva::loadFile(path.c_str(), text);
    return text;
}

APIHandler clientListHandler(int version)
{
    for (const API_TABLE_ROW* row = GetAPITable(); row->api != nullptr; ++row) {
        if (strcmp(row->api, "ORVA.Core.Network.DHCPServer.ClientList") == 0 && row->version == version &&
            strcmp(row->method, "list") == 0)
            return row->handler;
    }
    return nullptr;
}

// One call as the framework makes it; the number of IPv4 and IPv6 entries.
size_t callClientList()
{
    Json::Value params(Json::objectValue);
    params["ifname"] = "eth0";
    ORVA::APIRequest request(params);
    ORVA::APIResponse response;
    clientListHandler(2)(&request, &response);
    if (response.IsError()) {
        fprintf(stderr, "client list failed: %s\n", response.GetBody().toStyledString().c_str());
        exit(1);
    }
    const Json::Value& list = response.GetBody()["clientList"];
    return list["ipv4"].size() + list["ipv6"].size();
}

// A root per size, made once and shared by the benchmarks of that size.
struct BenchRoot {
    std::string dir;
    Fixture fixture;
};

std::vector<std::pair<int, BenchRoot*>> roots;

BenchRoot& benchRoot(int n)
{
    for (auto& r : roots)
        if (r.first == n)
            return *r.second;
    BenchRoot* r = new BenchRoot;
    char pattern[] = "/tmp/orva-bench-XXXXXX";
    r->dir = mkdtemp(pattern);
    r->fixture = makeFixture(n);
    writeRoot(r->dir, r->fixture);
    setenv("ORVA_ROOT", r->dir.c_str(), 1);
    // The later states of the log, for the steps that start from them.
    ORVADHCPUpdateLease();
    r->fixture.updated = read(kLog);
    ORVADHCPRemoveExpiredLease();
    r->fixture.pruned = read(kLog);
    roots.push_back({n, r});
    return *r;
}

void restoreLog(benchmark::State& state, const BenchRoot& r, const std::string& log)
{
    state.PauseTiming();
    setenv("ORVA_ROOT", r.dir.c_str(), 1);
    writeText(r.dir + kLog, log);
    state.ResumeTiming();
}

// The first call after the log changed: the update, the expiry pass, one
// write of the log, the listing and the reply.
void BM_WholeClientListCall(benchmark::State& state)
{
    const BenchRoot& r = benchRoot(static_cast<int>(state.range(0)));
    size_t entries = 0;
    for (auto _ : state) {
        restoreLog(state, r, r.fixture.log);
        entries = callClientList();
    }
    state.counters["entries"] = static_cast<double>(entries);
}

// A call on files that did not change since the last call: the refresh is
// skipped, the listing and the reply remain.
void BM_SteadyClientListCall(benchmark::State& state)
{
    const BenchRoot& r = benchRoot(static_cast<int>(state.range(0)));
    setenv("ORVA_ROOT", r.dir.c_str(), 1);
    writeText(r.dir + kLog, r.fixture.log);
    callClientList(); // leaves the log as every later call finds it
    callClientList(); // and the state that lets them skip the refresh
    size_t entries = 0;
    for (auto _ : state)
        entries = callClientList();
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_LeaseUpdate(benchmark::State& state)
{
    const BenchRoot& r = benchRoot(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        restoreLog(state, r, r.fixture.log);
        if (ORVADHCPUpdateLease() != 0)
            state.SkipWithError("update failed");
    }
}

void BM_ExpiryPass(benchmark::State& state)
{
    const BenchRoot& r = benchRoot(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        restoreLog(state, r, r.fixture.updated);
        if (ORVADHCPRemoveExpiredLease() != 0)
            state.SkipWithError("expiry pass failed");
    }
    state.counters["removed"] = static_cast<double>(
        std::count(r.fixture.updated.begin(), r.fixture.updated.end(), '\n') -
        std::count(r.fixture.pruned.begin(), r.fixture.pruned.end(), '\n'));
}

// The listing step: the pruned log read, turned into the reply and handed
// to the response, which is then freed.
void BM_Listing(benchmark::State& state)
{
    const BenchRoot& r = benchRoot(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        restoreLog(state, r, r.fixture.pruned);
        orva::ReservationIndex reservations;
        orva::ClientLeases leases;
        orva::loadFile(kLog, leases.table.text);
        orva::readLeaseTable(leases.table);
        leases.now = orva::leaseNow();
        Json::Value body(Json::objectValue);
        body["clientList"] = clientListOf<LeaseV4V6>(std::move(leases), "eth0", reservations);
        ORVA::APIResponse response;
        response.SetSuccess(std::move(body));
        benchmark::DoNotOptimize(response);
    }
}

// A reservation check for every lease of the fixture, as a call makes them.
void BM_ReservationLookups(benchmark::State& state)
{
    const BenchRoot& r = benchRoot(static_cast<int>(state.range(0)));
    setenv("ORVA_ROOT", r.dir.c_str(), 1);
    orva::LeaseTable table;
    table.text = r.fixture.pruned;
    orva::readLeaseTable(table);
    orva::ReservationIndex index;
    int reserved = 0;
    for (auto _ : state) {
        for (orva::LeaseLine& record : table.records) {
            record.reserved = orva::LeaseLine::kUnchecked;
            reserved += orva::reservationOf(table.text, record, index);
        }
    }
    benchmark::DoNotOptimize(reserved);
}

// N reservation checks of a client that begins every key of the index (an
// empty client field does that): the run of keys that holds it is the whole
// index, and its first line is what the check needs.
void BM_ReservationLookupsOverLongRuns(benchmark::State& state)
{
    const BenchRoot& r = benchRoot(static_cast<int>(state.range(0)));
    setenv("ORVA_ROOT", r.dir.c_str(), 1);
    orva::ReservationIndex index;
    int found = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i)
            found += orva::findReservation(index, "10.9.9.9", "");
    }
    benchmark::DoNotOptimize(found);
    state.counters["keys"] = static_cast<double>(index.keys.size());
}

#define ORVA_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_WholeClientListCall) ORVA_SIZES;
BENCHMARK(BM_SteadyClientListCall) ORVA_SIZES;
BENCHMARK(BM_LeaseUpdate) ORVA_SIZES;
BENCHMARK(BM_ExpiryPass) ORVA_SIZES;
BENCHMARK(BM_Listing) ORVA_SIZES;
BENCHMARK(BM_ReservationLookups) ORVA_SIZES;
BENCHMARK(BM_ReservationLookupsOverLongRuns) ORVA_SIZES;

int callOnce(const std::string& dir)
{
    setenv("ORVA_ROOT", dir.c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    const size_t entries = callClientList();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("entries %zu  wall %.3f s  peak RSS %.1f MiB\n", entries, seconds,
           static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    orva::setSyslogForward(false);
    if (argc == 3 && strncmp(argv[1], "--write-root=", 13) == 0) {
        writeRoot(argv[1] + 13, makeFixture(atoi(argv[2])));
        return 0;
    }
    if (argc == 2 && strncmp(argv[1], "--call-once=", 12) == 0)
        return callOnce(argv[1] + 12);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& r : roots) {
        std::error_code ec;
        std::filesystem::remove_all(r.second->dir, ec);
    }
    return 0;
}
