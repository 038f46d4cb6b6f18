/*
 * Answers a scrape of /metrics by running the module's pool list handler in process and turning
 * its JSON reply into Prometheus text. The route calls poolList, which finds the table row and
 * runs its handler under the handler lock; poolMetricsText then formats the body. When the list
 * fails the scrape gets a 500, so a failure does not pass for an empty list.
 */
#include "webapi_metrics.h"

#include <cstring>
#include <exception>
#include <mutex>

namespace webapi {

namespace {

struct Metric {
    const char* name;
    // Key in the pool object; a pool without it reads as null, which asUInt64 turns into 0.
    const char* member;
    const char* help;
};

constexpr Metric kMetrics[] = {
    {"dhcp_pool_addresses", "size", "Addresses in the DHCP range."},
    {"dhcp_pool_leased", "leased", "Addresses of the range held by active leases and not reserved."},
    {"dhcp_pool_reserved", "reserved", "Reserved addresses inside the range."},
    {"dhcp_pool_free", "free", "Addresses of the range neither leased nor reserved."},
};

// A label value as the exposition format quotes it.
std::string escaped(const std::string& value)
{
    // Unescaped, a quote would end the label value early and a newline would break the sample
    // line.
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
    // Metrics are the outer loop because the format wants all samples of one metric together under
    // its HELP and TYPE lines; with no pools those two lines still appear.
    for (const Metric& m : kMetrics) {
        out += std::string("# HELP ") + m.name + " " + m.help + "\n";
        out += std::string("# TYPE ") + m.name + " gauge\n";
        for (const Json::Value& pool : pools)
            out += m.name + labels(pool) + " " + std::to_string(pool[m.member].asUInt64()) + "\n";
    }
    return out;
}

namespace {

// The pool list's reply body, or false. The row's handler is called as the
// framework calls it, so that the route needs nothing of the host's own
// reply path.
bool poolList(ServeContext& context, Json::Value& body)
{
    const API_TABLE_ROW* row = context.table;
    while (row != nullptr && row->api != nullptr &&
           !(strcmp(row->api, "ORVA.Core.Network.DHCPServer.Pool") == 0 && row->version == 1 &&
             strcmp(row->method, "list") == 0))
        ++row;
    if (row == nullptr || row->api == nullptr || row->handler == nullptr)
        return false;
    ORVA::APIRequest request{Json::Value(Json::objectValue)};
    ORVA::APIResponse response;
    try {
        // Locked before the descriptors are lent, so that they are taken back before the lock is
        // released.
        std::lock_guard<std::mutex> lock(context.handlerMutex);
        const LentDescriptors descriptors(context.descriptors);
        if (!descriptors.lent())
            return false;
        row->handler(&request, &response);
    } catch (const std::exception&) {
        return false;
    }
    // poolMetricsText walks poolList without a check of its own, so anything but an array is
    // refused here.
    if (!response.IsSet() || response.IsError() || !response.GetBody()["poolList"].isArray())
        return false;
    body = response.GetBody();
    return true;
}

} // namespace

void installMetricsRoute(httplib::Server& server, ServeContext& context)
{
    // The handler keeps a reference: context must outlive the server's use of this route.
    server.Get("/metrics", [&context](const httplib::Request&, httplib::Response& res) {
        Json::Value body;
        if (!poolList(context, body)) {
            res.status = 500;
            res.set_content("# the pool list failed\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_content(poolMetricsText(body), "text/plain; version=0.0.4; charset=utf-8");
    });
}

} // namespace webapi
