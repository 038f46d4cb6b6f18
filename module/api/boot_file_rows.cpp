// "ORVA.Core.Network.DHCPServer.NetworkBoot" 1: network boot by client
// architecture on one interface. Every member is a row of the setting table
// (conf/boot_files.cpp); these handlers only read the request, make one
// call into conf/ and reply.
//
//   get      {"ifname": "eth0"} -> {"enable": true, "nextServer": "10.213.0.5", "biosFile": "undionly.kpxe",
//                                   "uefi64File": "ipxe.efi", "arm64File": "", "httpBootUrl": "",
//                                   "ipxeScriptUrl": "http://10.213.0.5/boot.ipxe"}
//   set      the same members and "ifname" -> null (an absent member takes its default: a set replaces
//            the interface's boot files; "revision", optional, is the "netboot" of the Revision get
//            the edit started from)
//   check    the same parameters -> {"valid": ..., "problems": [...]}, nothing written
//   describe {} -> {"settings": [{"name": "enable", "type": "boolean", "label": ..., ...}]}
#include "handlers.h"

#include "conf/boot_files.h"
#include "setting_rows.h"

#include <string>

namespace {

orva::Reply serveGet(const Json::Value& params)
{
    std::string ifname;
    if (orva::Outcome refused = orva::readTaggedInterface(params, ifname))
        return *refused;
    return orva::settingsJson(orva::readBootFiles(ifname), orva::bootFileSettingTable());
}

} // namespace

void DHCPGetNetworkBoot(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] { return serveGet(request->GetParam("", Json::Value())); });
}

void DHCPSetNetworkBoot(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] {
        return orva::setTableSettings(request->GetParam("", Json::Value()), orva::bootFileSettingTable(),
                                      orva::storeBootFiles);
    });
}

void DHCPCheckNetworkBoot(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [&] {
        return orva::checkTableSettings(request->GetParam("", Json::Value()), orva::bootFileSettingTable(),
                                        orva::bootFileWarnings);
    });
}

void DHCPDescribeNetworkBoot(ORVA::APIRequest*, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error",
                     [] { return orva::describeTableSettings(orva::bootFileSettingTable()); });
}
