// The API table: the thirteen original rows in their order, the rows added
// after them, the closing null row,
// and requests outside the table reaching no handler.
#include "module_test.h"

#include "api/api_table.h"
#include "api/handlers.h"

#include <cstring>

namespace {

using orva_test::callApi;
using orva_test::ModuleTest;

struct Row {
    const char* api;
    int version;
    const char* method;
    APIHandler handler = nullptr;
};

const Row kRows[] = {
    {"ORVA.Core.Network.DHCPServer", 1, "get", DHCPGet},
    {"ORVA.Core.Network.DHCPServer", 1, "set", DHCPSet},
    {"ORVA.Core.Network.DHCPServer.WPAD", 1, "get", DHCPWpadGet},
    {"ORVA.Core.Network.DHCPServer.WPAD", 1, "set", DHCPWpadSet},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "get", DHCPGetAddressReservation<LeaseV4Only>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 2, "get", DHCPGetAddressReservation<LeaseV4V6>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "set", DHCPSetAddressReservation},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "get", DHCPGetPXEConfig},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "set", DHCPSetPXEConfig},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "list", DHCPListPXEConfig},
    {"ORVA.Core.Network.DHCPServer.PXE", 2, "list", DHCPListPXEConfig_v2},
    {"ORVA.Core.Network.DHCPServer.ClientList", 1, "list", DHCPGetClientList<LeaseV4Only>},
    {"ORVA.Core.Network.DHCPServer.ClientList", 2, "list", DHCPGetClientList<LeaseV4V6>},
    // Added after the thirteen, which keep their places.
    {"ORVA.Core.Network.DHCPServer.Interface", 1, "list", DHCPListInterfaces},
    {"ORVA.Core.Network.DHCPServer.Lease", 1, "list", DHCPListLeases},
    {"ORVA.Core.Network.DHCPServer.Lease", 1, "release", DHCPReleaseLease},
    {"ORVA.Core.Network.DHCPServer.Lease", 1, "reserve", DHCPReserveLease},
    {"ORVA.Core.Network.DHCPServer.Pool", 1, "list", DHCPListPools},
    {"ORVA.Core.Network.DHCPServer", 1, "check", DHCPCheck},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "check", DHCPCheckAddressReservation},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "check", DHCPCheckPXEConfig},
};

// The thirteen rows in their order, then the added ones, each with its own
// handler, then the all-null row.
TEST(ApiTable, HoldsTheThirteenRowsThenTheNullRow)
{
    const API_TABLE_ROW* table = GetAPITable();
    ASSERT_EQ(table, gTable);
    size_t served = 0;
    while (table[served].api != nullptr)
        ++served;
    ASSERT_EQ(served, sizeof(kRows) / sizeof(kRows[0]));
    for (size_t i = 0; i < served; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_STREQ(table[i].api, kRows[i].api);
        EXPECT_EQ(table[i].version, kRows[i].version);
        EXPECT_STREQ(table[i].method, kRows[i].method);
        EXPECT_EQ(table[i].handler, kRows[i].handler);
    }
    EXPECT_EQ(table[served].version, 0);
    EXPECT_EQ(table[served].method, nullptr);
    EXPECT_EQ(table[served].handler, nullptr);
}

class ApiTableCalls : public ModuleTest {};

// Pairs that are not in the table reach no handler, the version 2 "set" of
// reservations among them.
TEST_F(ApiTableCalls, PairsOutsideTheTableReachNoHandler)
{
    const Row outside[] = {
        {"ORVA.Core.Network.DHCPServer.Reservation", 2, "set"},
        {"ORVA.Core.Network.DHCPServer", 2, "get"},
        {"ORVA.Core.Network.DHCPServer.WPAD", 2, "set"},
        {"ORVA.Core.Network.DHCPServer.PXE", 2, "get"},
        {"ORVA.Core.Network.DHCPServer.PXE", 1, "delete"},
        {"ORVA.Core.Network.DHCPServer.ClientList", 3, "list"},
        {"ORVA.Core.Network.DHCPServer.pxe", 1, "get"},
        {"ORVA.Core.Network", 1, "get"},
    };
    for (const Row& r : outside) {
        SCOPED_TRACE(std::string(r.api) + " " + std::to_string(r.version) + " " + r.method);
        EXPECT_FALSE(callApi(r.api, r.version, r.method).reached);
    }
}

// Every row reaches its handler, which sets a reply; the settings, PXE and
// WPAD handlers explain an error in "desc", the reservation write sends null.
TEST_F(ApiTableCalls, EveryRowServesAndErrorsCarryTheirBody)
{
    root.setInterfaces({{"eth0", 0}});
    root.installRecordingNetworkScript();
    for (const Row& r : kRows) {
        SCOPED_TRACE(std::string(r.api) + " " + std::to_string(r.version) + " " + r.method);
        // A mistyped "ifname" is a bad request wherever it is read.
        Json::Value params(Json::objectValue);
        params["ifname"] = 5;
        const auto reply = callApi(r.api, r.version, r.method, params);
        ASSERT_TRUE(reply.reached);
        EXPECT_TRUE(reply.set);
        if (!reply.error)
            continue;
        if (std::strcmp(r.api, "ORVA.Core.Network.DHCPServer.Reservation") == 0 && std::strcmp(r.method, "set") == 0) {
            EXPECT_TRUE(reply.body.isNull()) << reply.body;
        } else {
            ASSERT_TRUE(reply.body.isObject()) << reply.body;
            EXPECT_TRUE(reply.body["desc"].isString()) << reply.body;
        }
    }
    // The handlers that read "ifname" through the parameter object refuse it.
    for (const Row& r : {kRows[0], kRows[1], kRows[2], kRows[3], kRows[7], kRows[8], kRows[11], kRows[12]}) {
        SCOPED_TRACE(std::string(r.api) + " " + std::to_string(r.version) + " " + r.method);
        Json::Value params(Json::objectValue);
        params["ifname"] = 5;
        EXPECT_EQ(callApi(r.api, r.version, r.method, params).code, 4302);
    }
    Json::Value noData(Json::objectValue);
    const auto reservation = callApi("ORVA.Core.Network.DHCPServer.Reservation", 1, "set", noData);
    EXPECT_EQ(reservation.code, 4302);
    EXPECT_TRUE(reservation.body.isNull());
}

} // namespace
