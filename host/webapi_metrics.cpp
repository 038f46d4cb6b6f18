#include "webapi_metrics.h"

#include "webapi_dispatch.h"

#include <mutex>

namespace webapi {

namespace {

struct Metric {
    const char* name;
    const char* member;
    const char* help;
};

constexpr Metric kMetrics[] = {
    {"dhcp_pool_addresses", "size", "Addresses in the DHCP range."},
    {"dhcp_pool_leased", "leased", "Addresses of the range held by active leases."},
    {"dhcp_pool_reserved", "reserved", "Reserved addresses inside the range."},
    {"dhcp_pool_free", "free", "Addresses of the range neither leased nor reserved."},
};

// A label value as the exposition format quotes it.
std::string escaped(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string text(const Json::Value& pool, const char* key)
{
    const Json::Value& v = pool[key];
    return v.isString() ? v.asString() : std::string();
}

std::string labels(const Json::Value& pool)
{
    return "{ifname=\"" + escaped(text(pool, "ifname")) + "\",subnet=\"" + escaped(text(pool, "subnet")) +
           "\",range=\"" + escaped(text(pool, "startip") + "-" + text(pool, "endip")) + "\",kind=\"" +
           escaped(text(pool, "kind")) + "\"}";
}

} // namespace

std::string poolMetricsText(const Json::Value& body)
{
    const Json::Value& pools = body["poolList"];
    std::string out;
    for (const Metric& m : kMetrics) {
        out += std::string("# HELP ") + m.name + " " + m.help + "\n";
        out += std::string("# TYPE ") + m.name + " gauge\n";
        for (const Json::Value& pool : pools)
            out += m.name + labels(pool) + " " + std::to_string(pool[m.member].asUInt64()) + "\n";
    }
    return out;
}

void installMetricsRoute(httplib::Server& server, ServeContext& context)
{
    server.Get("/metrics", [&context](const httplib::Request&, httplib::Response& res) {
        ApiRequest request;
        request.api = "ORVA.Core.Network.DHCPServer.Pool";
        request.version = 1;
        request.method = "list";
        DispatchOutcome outcome;
        {
            std::lock_guard<std::mutex> lock(context.handlerMutex);
            outcome = dispatch(context.table, request);
        }
        if (outcome.frameworkCode != 0 || !outcome.success || !outcome.body.isObject() ||
            !outcome.body["poolList"].isArray()) {
            res.status = 500;
            res.set_content("# the pool list failed: " + outcome.replyText + "\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_content(poolMetricsText(outcome.body), "text/plain; version=0.0.4; charset=utf-8");
    });
}

} // namespace webapi
