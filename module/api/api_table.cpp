/*
 * Binds each API name, version and method to the function that serves it, and hands the list to
 * the framework through one exported getter. Calls that change something (set, release, reserve,
 * revert, restore) have their handler wrapped in Recorded<>, while queries such as get, list,
 * check and describe name theirs bare. The rows are the only state here.
 */
#include "api_table.h"

#include "handlers.h"
#include "history_recording.h"

// A row is identified by name, version and method together: Reservation "get" stands here three
// times, version 1 with the LeaseV4Only form of a template, version 2 with its LeaseV4V6 form and
// version 3 with a function of its own. Rows of one name are not kept together, so search the
// whole table before adding one. A new row belongs above the null row, because the header's
// declaration gives no element count and that row is the only mark of the end.
API_TABLE_ROW gTable[] = {
    {"ORVA.Core.Network.DHCPServer", 1, "get", DHCPGet},
    {"ORVA.Core.Network.DHCPServer", 1, "set", Recorded<DHCPSet>},
    {"ORVA.Core.Network.DHCPServer.WPAD", 1, "get", DHCPWpadGet},
    {"ORVA.Core.Network.DHCPServer.WPAD", 1, "set", Recorded<DHCPWpadSet>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "get", DHCPGetAddressReservation<LeaseV4Only>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 2, "get", DHCPGetAddressReservation<LeaseV4V6>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "set", Recorded<DHCPSetAddressReservation>},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "get", DHCPGetPXEConfig},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "set", Recorded<DHCPSetPXEConfig>},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "list", DHCPListPXEConfig},
    {"ORVA.Core.Network.DHCPServer.PXE", 2, "list", DHCPListPXEConfig_v2},
    {"ORVA.Core.Network.DHCPServer.ClientList", 1, "list", DHCPGetClientList<LeaseV4Only>},
    {"ORVA.Core.Network.DHCPServer.ClientList", 2, "list", DHCPGetClientList<LeaseV4V6>},
    {"ORVA.Core.Network.DHCPServer.Interface", 1, "list", DHCPListInterfaces},
    {"ORVA.Core.Network.DHCPServer.Lease", 1, "list", DHCPListLeases},
    {"ORVA.Core.Network.DHCPServer.Lease", 1, "release", Recorded<DHCPReleaseLease>},
    {"ORVA.Core.Network.DHCPServer.Lease", 1, "reserve", Recorded<DHCPReserveLease>},
    {"ORVA.Core.Network.DHCPServer.Pool", 1, "list", DHCPListPools},
    {"ORVA.Core.Network.DHCPServer", 1, "check", DHCPCheck},
    {"ORVA.Core.Network.DHCPServer.Reservation", 1, "check", DHCPCheckAddressReservation},
    {"ORVA.Core.Network.DHCPServer.PXE", 1, "check", DHCPCheckPXEConfig},
    {"ORVA.Core.Network.DHCPServer.Revision", 1, "get", DHCPGetRevision},
    {"ORVA.Core.Network.DHCPServer.SwitchedOff", 1, "get", DHCPGetSwitchedOff},
    {"ORVA.Core.Network.DHCPServer.IPv6", 1, "get", DHCPGetIPv6},
    {"ORVA.Core.Network.DHCPServer.IPv6", 1, "set", Recorded<DHCPSetIPv6>},
    {"ORVA.Core.Network.DHCPServer.IPv6", 1, "check", DHCPCheckIPv6},
    {"ORVA.Core.Network.DHCPServer.IPv6", 1, "describe", DHCPDescribeIPv6},
    {"ORVA.Core.Network.DHCPServer.LeaseHistory", 1, "list", DHCPListLeaseHistory},
    {"ORVA.Core.Network.DHCPServer.LeaseHistory", 1, "lastseen", DHCPLeaseLastSeen},
    {"ORVA.Core.Network.DHCPServer.LeaseHistory", 1, "offline", DHCPListOfflineClients},
    {"ORVA.Core.Network.DHCPServer.History", 1, "list", DHCPListChanges},
    {"ORVA.Core.Network.DHCPServer.History", 1, "get", DHCPGetChange},
    {"ORVA.Core.Network.DHCPServer.History", 1, "revert", Recorded<DHCPRevertChange>},
    {"ORVA.Core.Network.DHCPServer.Option", 1, "get", DHCPGetOption},
    {"ORVA.Core.Network.DHCPServer.Option", 1, "set", Recorded<DHCPSetOption>},
    {"ORVA.Core.Network.DHCPServer.Option", 1, "check", DHCPCheckOption},
    {"ORVA.Core.Network.DHCPServer.Option", 1, "describe", DHCPDescribeOption},
    {"ORVA.Core.Network.DHCPServer.Backup", 1, "get", DHCPGetBackup},
    {"ORVA.Core.Network.DHCPServer.Backup", 1, "check", DHCPCheckBackup},
    {"ORVA.Core.Network.DHCPServer.Backup", 1, "restore", Recorded<DHCPRestoreBackup>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 3, "get", DHCPGetReservationV3},
    {"ORVA.Core.Network.DHCPServer.Reservation", 3, "set", Recorded<DHCPSetReservationV3>},
    {"ORVA.Core.Network.DHCPServer.Reservation", 3, "check", DHCPCheckReservationV3},
    {"ORVA.Core.Network.DHCPServer", 2, "get", DHCPGetV2},
    {"ORVA.Core.Network.DHCPServer", 2, "set", Recorded<DHCPSetV2>},
    {"ORVA.Core.Network.DHCPServer", 2, "check", DHCPCheckV2},
    {"ORVA.Core.Network.DHCPServer", 2, "describe", DHCPDescribeV2},
    {"ORVA.Core.Network.DHCPServer.NetworkBoot", 1, "get", DHCPGetNetworkBoot},
    {"ORVA.Core.Network.DHCPServer.NetworkBoot", 1, "set", Recorded<DHCPSetNetworkBoot>},
    {"ORVA.Core.Network.DHCPServer.NetworkBoot", 1, "check", DHCPCheckNetworkBoot},
    {"ORVA.Core.Network.DHCPServer.NetworkBoot", 1, "describe", DHCPDescribeNetworkBoot},
    {nullptr, 0, nullptr, nullptr},
};

// The header declares this function and gTable inside extern "C", and the definitions here take
// their C linkage from it, so the signatures must stay the same in both places.
API_TABLE_ROW* GetAPITable(void)
{
    // The array has static storage: the pointer stays valid as long as the module is loaded, and
    // the caller must not free it.
    return gTable;
}
