// Every handler of the module; the API table maps requests to them.
#ifndef ORVA_API_HANDLERS_H
#define ORVA_API_HANDLERS_H

#include "orva_webapi.h"

// Tags selecting version 1 (IPv4 only) or version 2 (IPv4 and IPv6) of a
// handler template.
struct LeaseV4Only {};
// Both tags are empty and serve only as distinct types. Version appears in no parameter, so it
// cannot be deduced: a caller names it, as in DHCPGetClientList<LeaseV4V6>. Only the templates'
// declarations stand here, so their definitions need an instantiation for each tag in use, or
// linking fails.
struct LeaseV4V6 {};

void DHCPGet(ORVA::APIRequest* request, ORVA::APIResponse* response);
// A request has to carry every subnet that is to remain, and one without any subnet is refused.
void DHCPSet(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPWpadGet(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPWpadSet(ORVA::APIRequest* request, ORVA::APIResponse* response);
template <typename Version>
void DHCPGetAddressReservation(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPSetAddressReservation(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPGetPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPSetPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPListPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPListPXEConfig_v2(ORVA::APIRequest* request, ORVA::APIResponse* response);
template <typename Version>
void DHCPGetClientList(ORVA::APIRequest* request, ORVA::APIResponse* response);

// Rows after the original thirteen.
void DHCPListInterfaces(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPListLeases(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPReleaseLease(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPReserveLease(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPListPools(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPCheck(ORVA::APIRequest* request, ORVA::APIResponse* response);
// "ORVA.Core.Network.DHCPServer" version 2: version 1's members and those
// added since, all declared in conf/server_setting_table.cpp.
void DHCPGetV2(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPSetV2(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPCheckV2(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPDescribeV2(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPCheckAddressReservation(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPCheckPXEConfig(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPGetRevision(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPGetSwitchedOff(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPGetDns(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPGetIPv6(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPSetIPv6(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPCheckIPv6(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPDescribeIPv6(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPListLeaseHistory(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPLeaseLastSeen(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPListOfflineClients(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPListChanges(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPGetChange(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPRevertChange(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPGetOption(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPSetOption(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPCheckOption(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPDescribeOption(ORVA::APIRequest* request, ORVA::APIResponse* response);

// "ORVA.Core.Network.DHCPServer.NetworkBoot" 1: boot files by client architecture.
void DHCPGetNetworkBoot(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPSetNetworkBoot(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPCheckNetworkBoot(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPDescribeNetworkBoot(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPGetBackup(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPCheckBackup(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPRestoreBackup(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPGetReservationV3(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPSetReservationV3(ORVA::APIRequest* request, ORVA::APIResponse* response);
void DHCPCheckReservationV3(ORVA::APIRequest* request, ORVA::APIResponse* response);

#endif
