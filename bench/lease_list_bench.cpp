// The lease list and the pool figures at 10,000 leases: the page worked out
// from the records (filter, sort, cut), the pool counts, and one whole lease
// list call through the table on a root of that size (lease-log update and
// expiry pass included), as a page polling every few seconds makes it.
#include "api/api_table.h"
#include "lease/lease_clock.h"
#include "lease/lease_list.h"
#include "lease/lease_refresh.h"
#include "lease/lease_text.h"
#include "lease/pool_health.h"
#include "orva_webapi.h"
#include "util/file_io.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kLeases = 10000;

std::string ipOf(int i)
{
    return "10.213." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
}

std::string macOf(int i)
{
    char mac[18];
    snprintf(mac, sizeof(mac), "02:13:00:%02x:%02x:%02x", (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff);
    return mac;
}

std::vector<orva::LeaseRecord> records(int64_t now)
{
    std::string log;
    // 7919 shares no factor with 86400, so the expiries are distinct and do not follow the record
    // order: i = 10 adds 79190, i = 11 adds 87109 % 86400 = 709. The 60 keeps every record ahead
    // of now. The largest product, 9999 * 7919, still fits an int.
    for (int i = 0; i < kLeases; ++i)
        log += std::to_string(now + 60 + (i * 7919) % 86400) + " " + macOf(i) + " " + ipOf(i) + " host-" +
               std::to_string(i) + " eth0\n";
    return orva::parseLeaseRecords(log);
}

std::vector<orva::ConfiguredRange> ranges()
{
    orva::ConfiguredRange r;
    r.ifname = "eth0";
    r.range = {(10u << 24) | (213u << 16), (10u << 24) | (213u << 16) | 0xffffu};
    r.mask = 0xffff0000u;
    r.leaseSeconds = 86400;
    return {r};
}

void BM_LeasePage(benchmark::State& state)
{
    const int64_t now = static_cast<int64_t>(time(nullptr));
    // Parsed once, outside the timing, and judged against one fixed now, so that each pass does
    // equal work. ranges() is rebuilt inside the timed loop.
    const std::vector<orva::LeaseRecord> leases = records(now);
    orva::LeaseQuery query;
    query.sort = "hostname";
    // 1,111 of the 10,000 names contain this text: host-1, host-10 to 19, host-100 to 199 and
    // host-1000 to 1999.
    query.search = "host-1";
    for (auto _ : state)
        benchmark::DoNotOptimize(orva::leasePage(leases, {}, ranges(), query, now));
}
BENCHMARK(BM_LeasePage)->Unit(benchmark::kMillisecond);

void BM_PoolHealth(benchmark::State& state)
{
    const int64_t now = static_cast<int64_t>(time(nullptr));
    const std::vector<orva::LeaseRecord> leases = records(now);
    for (auto _ : state)
        benchmark::DoNotOptimize(orva::poolHealth(ranges(), leases, {}, now));
}
BENCHMARK(BM_PoolHealth)->Unit(benchmark::kMillisecond);

// Addresses for any number of leases, 10.0.0.0/8 in order.
std::string wideIpOf(int i)
{
    return "10." + std::to_string((i >> 16) & 0xff) + "." + std::to_string((i >> 8) & 0xff) + "." +
           std::to_string(i & 0xff);
}

// A root of n leases that dnsmasq's file holds too, one in ten reserved;
// removed when it goes.
class LeaseRoot {
public:
    explicit LeaseRoot(int n)
    {
        char dir[] = "/tmp/orva-lease-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr)
            return;
        dir_ = dir;
        std::filesystem::create_directories(dir_ + "/etc/dhcpd");
        std::filesystem::create_directories(dir_ + "/etc/orva");
        setenv("ORVA_ROOT", dir_.c_str(), 1);
        const long long now = static_cast<long long>(time(nullptr));
        std::ofstream(dir_ + "/etc/orva/interfaces") << "eth0 0 10.213.0.1/16\n";
        std::ofstream(dir_ + "/etc/dhcpd/dhcpd.info") << "enable=\"yes\"\n";
        std::ofstream log(dir_ + "/etc/dhcpd/dhcpd-leases.log");
        std::ofstream hosts(dir_ + "/etc/dhcpd/dhcpdStatic.ori");
        for (int i = 0; i < n; ++i) {
            const std::string expiry = std::to_string(now + 3600 + i);
            log << expiry << " " << macOf(i) << " " << wideIpOf(i) << " host-" << i << " eth0\n";
            leases_ += expiry + " " + macOf(i) + " " + wideIpOf(i) + " host-" + std::to_string(i) + " *\n";
            if (i % 10 == 0)
                hosts << "dhcp-host=" << macOf(i) << ",host-" << i << "," << wideIpOf(i) << ",86400\n";
        }
        log.close();
        hosts.close();
        std::ofstream(dir_ + "/etc/dhcpd/dhcpd.conf.leases") << leases_;
    }
    ~LeaseRoot()
    {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }
    LeaseRoot(const LeaseRoot&) = delete;
    LeaseRoot& operator=(const LeaseRoot&) = delete;

    bool made() const { return !dir_.empty(); }
    const std::string& dir() const { return dir_; }
    // dnsmasq's file again, the first lease renewed once more.
    void renewFirstLease()
    {
        const size_t space = leases_.find(' ');
        leases_ = std::to_string(atoll(leases_.c_str()) + 1) + leases_.substr(space);
        std::ofstream(dir_ + "/etc/dhcpd/dhcpd.conf.leases", std::ios::trunc) << leases_;
    }

private:
    std::string dir_;
    std::string leases_;
};

const API_TABLE_ROW* leaseListRow()
{
    const API_TABLE_ROW* row = GetAPITable();
    while (row->api != nullptr &&
           !(strcmp(row->api, "ORVA.Core.Network.DHCPServer.Lease") == 0 && strcmp(row->method, "list") == 0))
        ++row;
    return row;
}

bool callLeaseList(const API_TABLE_ROW* row, const char* sort)
{
    Json::Value params(Json::objectValue);
    params["sort"] = sort;
    params["order"] = "desc";
    ORVA::APIRequest request(params);
    ORVA::APIResponse response;
    row->handler(&request, &response);
    return !response.IsError();
}

// One whole call on a root of range(0) leases, in a process that called
// before: the files unchanged since (the steady state of a polling page).
void BM_LeaseListCall(benchmark::State& state)
{
    const LeaseRoot root(static_cast<int>(state.range(0)));
    const API_TABLE_ROW* row = leaseListRow();
    if (!root.made() || !callLeaseList(row, "remaining")) {
        state.SkipWithError("the first call failed");
        return;
    }
    for (auto _ : state)
        if (!callLeaseList(row, "remaining"))
            state.SkipWithError("the call failed");
}
BENCHMARK(BM_LeaseListCall)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The pool list (what GET /metrics shows) on the same root, steady.
void BM_PoolListCall(benchmark::State& state)
{
    const LeaseRoot root(static_cast<int>(state.range(0)));
    const API_TABLE_ROW* row = GetAPITable();
    while (row->api != nullptr &&
           !(strcmp(row->api, "ORVA.Core.Network.DHCPServer.Pool") == 0 && strcmp(row->method, "list") == 0))
        ++row;
    for (auto _ : state) {
        ORVA::APIRequest request{Json::Value(Json::objectValue)};
        ORVA::APIResponse response;
        row->handler(&request, &response);
        if (response.IsError())
            state.SkipWithError("the call failed");
    }
}
BENCHMARK(BM_PoolListCall)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same call, each after dnsmasq renewed a lease: the lease log brought
// up to date (update, expiry pass, one write) before the page.
void BM_LeaseListCallAfterChange(benchmark::State& state)
{
    LeaseRoot root(static_cast<int>(state.range(0)));
    const API_TABLE_ROW* row = leaseListRow();
    if (!root.made() || !callLeaseList(row, "hostname")) {
        state.SkipWithError("the first call failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        root.renewFirstLease();
        state.ResumeTiming();
        if (!callLeaseList(row, "hostname"))
            state.SkipWithError("the call failed");
    }
}
BENCHMARK(BM_LeaseListCallAfterChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The refresh alone after dnsmasq renewed a lease (update, expiry pass,
// one write of the log, its state): what the call above pays before it
// reads the records.
void BM_LeaseRefreshAfterChange(benchmark::State& state)
{
    LeaseRoot root(static_cast<int>(state.range(0)));
    if (!root.made() || !callLeaseList(leaseListRow(), "ip")) {
        state.SkipWithError("the first call failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        root.renewFirstLease();
        state.ResumeTiming();
        std::string log;
        if (orva::refreshLeaseLog("bench", log) != orva::RefreshFailure::None)
            state.SkipWithError("the refresh failed");
    }
}
BENCHMARK(BM_LeaseRefreshAfterChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The lease clock, held where the benchmark sets it.
std::atomic<int64_t>& benchNow()
{
    static std::atomic<int64_t> now{0};
    return now;
}

// Times step as leases end: the clock a second on each time, when the next
// lease (one a second) reaches the end of its grace hour, and the expiry
// pass removes it unless it is reserved; dnsmasq's file unchanged.
template <typename Step>
void asLeasesEnd(benchmark::State& state, const char* firstSort, Step step)
{
    LeaseRoot root(static_cast<int>(state.range(0)));
    const API_TABLE_ROW* row = leaseListRow();
    if (!root.made() || !callLeaseList(row, firstSort)) {
        state.SkipWithError("the first call failed");
        return;
    }
    // Lease i ends at now + 3600 + i, its grace hour an hour later.
    benchNow() = static_cast<int64_t>(time(nullptr)) + 7200;
    const orva::LeaseClock before = orva::setLeaseClock([] { return benchNow().load(); });
    for (auto _ : state) {
        ++benchNow();
        if (!step(row))
            state.SkipWithError("the step failed");
    }
    orva::setLeaseClock(before);
}

// The refresh alone as leases end.
void BM_LeaseRefreshAfterEnd(benchmark::State& state)
{
    asLeasesEnd(state, "ip", [](const API_TABLE_ROW*) {
        std::string log;
        return orva::refreshLeaseLog("bench", log) == orva::RefreshFailure::None;
    });
}
BENCHMARK(BM_LeaseRefreshAfterEnd)->Arg(100000)->Unit(benchmark::kMillisecond);

// The lease list call (by host name) as leases end: the refresh, then the
// lease view brought to the log without the lease that went.
void BM_LeaseListCallAfterEnd(benchmark::State& state)
{
    asLeasesEnd(state, "hostname", [](const API_TABLE_ROW* row) { return callLeaseList(row, "hostname"); });
}
BENCHMARK(BM_LeaseListCallAfterEnd)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor of a refresh after a change: dnsmasq's file and the log read
// once each, and the log written once (in a temporary file, flushed to
// disk, renamed over), as the refresh must at the least.
void BM_ReadBothWriteLog(benchmark::State& state)
{
    const LeaseRoot root(static_cast<int>(state.range(0)));
    if (!root.made() || !callLeaseList(leaseListRow(), "ip")) {
        state.SkipWithError("the first call failed");
        return;
    }
    for (auto _ : state) {
        std::string leases;
        std::string text;
        if (!orva::loadFile("/etc/dhcpd/dhcpd.conf.leases", leases) ||
            !orva::loadFile("/etc/dhcpd/dhcpd-leases.log", text) ||
            !orva::replaceFile("/etc/dhcpd/dhcpd-leases.log", text))
            state.SkipWithError("a file step failed");
    }
}
BENCHMARK(BM_ReadBothWriteLog)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
