// "ORVA.Core.Network.DHCPServer.Interface" 1 "list": the platform's
// interfaces, for a page to pick one from.
//
//   {} -> {"interfaceList": [{"ifname": "eth0", "type": 0, "typeName": "ethernet",
//          "addresses": ["10.213.0.1/24"], "dhcp": true, "pxe": false, "pxeCapable": true}]}
//   dhcp: a subnet of the interface (PXE included) is switched on; pxe: its
//   PXE subnet is; pxeCapable: the PXE calls serve its type.
#include "handlers.h"

#include "conf/activation.h"
#include "conf/dhcp_server_conf.h"
#include "conf/interface_addresses.h"
#include "orva_network.h"
#include "conf/interfaces.h"
#include "conf/subnet_set.h"
#include "request_params.h"

#include <string>

namespace {

const char* typeName(int type)
{
    static const char* const kNames[] = {"ethernet", "bond", "wireless", "vlan", "bridge"};
    return type >= 0 && type < 5 ? kNames[type] : "other";
}

Json::Value interfaceEntry(const std::string& ifname)
{
    const int type = SDK::Network::GetIfType(ifname.c_str(), nullptr);
    Json::Value entry(Json::objectValue);
    entry["ifname"] = ifname;
    entry["type"] = type;
    entry["typeName"] = typeName(type);
    Json::Value addresses(Json::arrayValue);
    for (const orva::InterfaceAddress& a : orva::interfaceAddresses(ifname))
        addresses.append(a.text);
    entry["addresses"] = addresses;
    entry["dhcp"] = orva::anySubnetOn(ifname);
    entry["pxe"] = isIfTagEnable(ifname.c_str(), DHCPD_PXE_TAG) == 0;
    entry["pxeCapable"] = isPXEIfType(ifname);
    return entry;
}

orva::Reply serveInterfaceList()
{
    Json::Value list(Json::arrayValue);
    for (const std::string& ifname : orva::platformInterfaceNames())
        list.append(interfaceEntry(ifname));
    Json::Value body(Json::objectValue);
    body["interfaceList"] = list;
    return body;
}

} // namespace

void DHCPListInterfaces(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    (void)request;
    orva::runGuarded(response, "internal error", [&] { return serveInterfaceList(); });
}
