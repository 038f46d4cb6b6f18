// The API table: its rows in their fixed order and the all-null row that ends it.
#include "api/api_table.h"
#include "api/handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Row {
    const char* api;
    int version;
    const char* method;
    APIHandler handler; // nullptr where this test does not name the handler
};

// Every row the module may serve, in table order.
const Row kRows[] = {
    {"ORVA.Core.Network.DHCPServer", 1, "get", DHCPGet},
    {"ORVA.Core.Network.DHCPServer", 1, "set", DHCPSet},
    {"ORVA.Core.Network.DHCPServer.WPAD", 1, "get", nullptr},
    {"ORVA.Core.Network.DHCPServer.WPAD", 1, "set", nullptr},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "get", DHCPGetAddressReservation<LeaseV4Only>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 2, "get", DHCPGetAddressReservation<LeaseV4V6>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "set", DHCPSetAddressReservation},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "get", nullptr},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "set", nullptr},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "list", nullptr},
    {"ORVA.Core.Network.DHCPServer.PXE", 2, "list", nullptr},
    {"ORVA.Core.Network.DHCPServer.ClientList", 1, "list", nullptr},
    {"ORVA.Core.Network.DHCPServer.ClientList", 2, "list", nullptr},
};
constexpr size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

bool isRow(const Row& want, const API_TABLE_ROW& got)
{
    return std::strcmp(want.api, got.api) == 0 && want.version == got.version && std::strcmp(want.method, got.method) == 0;
}

} // namespace

// The table is gTable itself; its serving rows come in the fixed order, each
// with its handler, and the walk ends at the row whose members are all null.
TEST(ApiTableTest, RowsInTheirOrderThenTheNullRow)
{
    ASSERT_EQ(GetAPITable(), gTable);
    size_t next = 0; // the first row of the fixed order not yet met
    const API_TABLE_ROW* row = GetAPITable();
    size_t serving = 0;
    for (; row->api != nullptr; ++row, ++serving) {
        SCOPED_TRACE(std::string(row->api) + " " + std::to_string(row->version) + " " +
                     (row->method != nullptr ? row->method : "(null)"));
        ASSERT_LT(serving, kRowCount) << "more rows than the module serves";
        ASSERT_NE(row->method, nullptr);
        EXPECT_NE(row->handler, nullptr);
        size_t found = next;
        while (found < kRowCount && !isRow(kRows[found], *row))
            ++found;
        ASSERT_LT(found, kRowCount) << "a row that is unknown, repeated or out of order";
        if (kRows[found].handler != nullptr) {
            EXPECT_EQ(row->handler, kRows[found].handler);
        }
        next = found + 1;
    }
    EXPECT_GE(serving, 5u);
    EXPECT_EQ(row->version, 0);
    EXPECT_EQ(row->method, nullptr);
    EXPECT_EQ(row->handler, nullptr);
}
