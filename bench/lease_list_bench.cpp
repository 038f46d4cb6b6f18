// The lease list and the pool figures at 10,000 leases: the page worked out
// from the records (filter, sort, cut), the pool counts, and one whole lease
// list call through the table on a root of that size (lease-log update and
// expiry pass included), as a page polling every few seconds makes it.
#include "api/api_table.h"
#include "lease/lease_list.h"
#include "lease/pool_health.h"
#include "orva_webapi.h"

#include <benchmark/benchmark.h>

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
    snprintf(mac, sizeof(mac), "02:13:00:00:%02x:%02x", (i >> 8) & 0xff, i & 0xff);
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

// One whole call on a root of 10,000 leases that dnsmasq's file holds too.
void BM_LeaseListCall(benchmark::State& state)
{
    // A writable array, because mkdtemp puts the final name in place of the X's.
    char dir[] = "/tmp/orva-lease-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string root = dir;
    std::filesystem::create_directories(root + "/etc/dhcpd");
    std::filesystem::create_directories(root + "/etc/orva");
    setenv("ORVA_ROOT", root.c_str(), 1);
    const long long now = static_cast<long long>(time(nullptr));
    std::ofstream(root + "/etc/orva/interfaces") << "eth0 0 10.213.0.1/16\n";
    std::ofstream(root + "/etc/dhcpd/dhcpd.info") << "enable=\"yes\"\n";
    std::ofstream log(root + "/etc/dhcpd/dhcpd-leases.log");
    std::ofstream leases(root + "/etc/dhcpd/dhcpd.conf.leases");
    for (int i = 0; i < kLeases; ++i) {
        // Both files get the same expiry, the earliest an hour ahead, so no lease is over when the
        // calls begin.
        const std::string expiry = std::to_string(now + 3600 + i);
        log << expiry << " " << macOf(i) << " " << ipOf(i) << " host-" << i << " eth0\n";
        leases << expiry << " " << macOf(i) << " " << ipOf(i) << " host-" << i << " *\n";
    }
    // Closed before the first call: lines still in the stream buffers would be missing from what
    // the handler reads.
    log.close();
    leases.close();
    const API_TABLE_ROW* row = GetAPITable();
    while (row->api != nullptr &&
           !(strcmp(row->api, "ORVA.Core.Network.DHCPServer.Lease") == 0 && strcmp(row->method, "list") == 0))
        ++row;
    Json::Value params(Json::objectValue);
    params["sort"] = "remaining";
    params["order"] = "desc";
    for (auto _ : state) {
        ORVA::APIRequest request(params);
        ORVA::APIResponse response;
        row->handler(&request, &response);
        if (response.IsError())
            state.SkipWithError("the call failed");
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_LeaseListCall)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
