// What the change-history tests share: the kinds of change with a request
// each, and reading the History rows.
#ifndef ORVA_TESTS_CHANGE_HISTORY_SUPPORT_H
#define ORVA_TESTS_CHANGE_HISTORY_SUPPORT_H

#include "module_test.h"

#include <string>
#include <vector>

namespace orva_test {

constexpr const char* kHistoryApi = "ORVA.Core.Network.DHCPServer.History";

// One kind of recorded change: its row and a request that changes files.
struct ChangeKind {
    const char* name;
    const char* api;
    const char* method;
    // JSON text, parsed by the tests at each call; the history must give back the same object as
    // the entry's params.
    const char* params;
    // Left out by the rows of version 1, so only the last row names it.
    int version = 1;
};

// The order is part of the contract: tests take WPAD as element 2 and the reservation set as
// element 3, so a new kind belongs at the end. Each request must succeed, make exactly one history
// entry and still change a file after the rows before it have run on the same root. The last row
// repeats the first one's subnet but adds denyUnknown.
inline std::vector<ChangeKind> changeKinds()
{
    return {
        {"server settings", "ORVA.Core.Network.DHCPServer", "set",
         R"({"ifname": "eth0", "enable": true, "pdns": "10.213.0.1", "subnetData": [{"activated": true,
             "startip": "10.213.0.100", "endip": "10.213.0.120", "netmask": "255.255.255.0", "gateway": "10.213.0.1"}]})"},
        {"network boot", "ORVA.Core.Network.DHCPServer.PXE", "set",
         R"({"ifname": "eth0", "enable": true, "startip": "10.213.0.150", "endip": "10.213.0.160",
             "netmask": "255.255.255.0", "gateway": "10.213.0.1", "dns": "10.213.0.1", "bootloader": "pxelinux.0"})"},
        {"WPAD", "ORVA.Core.Network.DHCPServer.WPAD", "set",
         R"({"ifname": "eth0", "enable": true, "url": "http://10.213.0.1/wpad.dat"})"},
        {"reservation set", "ORVA.Core.Network.DHCPServer.Reservation", "set",
         R"({"reservationData": [{"mac": "02:13:00:00:00:30", "ip": "10.213.0.30"}]})"},
        {"lease reserve", "ORVA.Core.Network.DHCPServer.Lease", "reserve",
         R"({"ifname": "eth0", "ip": "10.213.0.137"})"},
        {"IPv6", "ORVA.Core.Network.DHCPServer.IPv6", "set", R"({"ifname": "eth0", "mode": "ra-only"})"},
        {"DHCP options", "ORVA.Core.Network.DHCPServer.Option", "set",
         R"({"ifname": "eth0", "options": [{"option": "mtu", "value": 1400}]})"},
        {"server settings, version 2", "ORVA.Core.Network.DHCPServer", "set",
         R"({"ifname": "eth0", "enable": true, "pdns": "10.213.0.1", "denyUnknown": true, "subnetData": [{
             "activated": true, "startip": "10.213.0.100", "endip": "10.213.0.120", "netmask": "255.255.255.0",
             "gateway": "10.213.0.1"}]})",
         2},
    };
}

// Takes the filters and paging as JSON text; the default asks for the list without any. A failed
// call marks the test as failed but still returns its body.
inline Json::Value historyList(const std::string& params = "{}")
{
    const ApiReply reply = callApi(kHistoryApi, 1, "list", parseJson(params));
    EXPECT_FALSE(reply.error) << reply.body.toStyledString();
    return reply.body;
}

inline Json::Value historyEntry(int64_t id)
{
    Json::Value params(Json::objectValue);
    // The cast names one of Json::Value's integer types, since a plain int64_t can be ambiguous
    // between its constructors on some platforms.
    params["id"] = Json::Int64(id);
    const ApiReply reply = callApi(kHistoryApi, 1, "get", params);
    EXPECT_FALSE(reply.error) << reply.body.toStyledString();
    // On an error reply there is no such member, and the caller gets a null value after the failed
    // expectation.
    return reply.body["change"];
}

// The newest entry, in full.
inline Json::Value newestChange()
{
    // Relies on the list being newest first. An empty history gives a null value, so no id is read
    // from a missing row.
    const Json::Value list = historyList();
    if (list["changeList"].empty())
        return Json::Value();
    return historyEntry(list["changeList"][0]["id"].asInt64());
}

} // namespace orva_test

#endif
