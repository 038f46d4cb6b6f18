#include "api_table.h"

#include "handlers.h"

API_TABLE_ROW gTable[] = {
    {"ORVA.Core.Network.DHCPServer", 1, "get", DHCPGet},
    {nullptr, 0, nullptr, nullptr},
};

API_TABLE_ROW* GetAPITable(void)
{
    return gTable;
}
