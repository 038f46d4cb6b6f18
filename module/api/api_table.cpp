#include "api_table.h"

#include "handlers.h"

API_TABLE_ROW gTable[] = {
    {"ORVA.Core.Network.DHCPServer", 1, "get", DHCPGet},
    {"ORVA.Core.Network.DHCPServer", 1, "set", DHCPSet},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "get", DHCPGetAddressReservation<LeaseV4Only>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 2, "get", DHCPGetAddressReservation<LeaseV4V6>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "set", DHCPSetAddressReservation},
    {nullptr, 0, nullptr, nullptr},
};

API_TABLE_ROW* GetAPITable(void)
{
    return gTable;
}
