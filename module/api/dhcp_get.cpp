// "ORVA.Core.Network.DHCPServer" "get": the DHCP server settings of one
// interface. Version 1 replies the members of version 1 of the setting
// table (conf/server_setting_table.cpp); version 2 all of them.
//
// Request:  {"ifname": "eth0"}
// Reply:    {"enable": true, "leasetime": 1440, "pdns": "192.168.1.1", "sdns": "",
//            "domain": "lan", "subnetList": [{"activated": true, "startip": "192.168.1.100",
//            "endip": "192.168.1.200", "netmask": "255.255.255.0",
//            "gateway": "192.168.1.1", "pxe": false}]}
// Errors:   4302 "no ifname parameter", 4302 "ifname not exist",
//           4300 "Cannot get dhcp server config!"
#include "handlers.h"

#include "conf/activation.h"
#include "conf/dhcp_server_conf.h"
#include "conf/server_setting_table.h"
#include "conf/subnet_files.h"
#include "conf/subnet_members.h"
#include "conf/subnet_set.h"
#include "request_params.h"
#include "request_reader.h"
#include "util/log.h"

#include <string>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

constexpr const char* kReadFailed = "Cannot get dhcp server config!";
// A name with "/" or a line break is no interface name, and it must never
// become part of a file name.
constexpr orva::Refusal kNoSuchInterface{"ifname not exist"};
constexpr orva::IfnamePolicy kIfname{true, true, kNoSuchInterface, false};

Json::Value subnetObject(const DHCP_SERVER_CONF& conf, const std::string& ifname, const std::string& tag, bool pxe)
{
    Json::Value subnet(Json::objectValue);
    subnet["activated"] = isIfTagEnable(ifname.c_str(), tag.c_str()) == 0;
    for (const orva::SubnetAddressMember& m : orva::kSubnetAddressMembers)
        subnet[m.key] = conf.*m.stored;
    subnet["pxe"] = pxe;
    return subnet;
}

// The ordinary subnets in index order, those behind a gap included, then the
// PXE subnet.
orva::Outcome listSubnets(const std::string& ifname, Json::Value& list)
{
    if (orva::Outcome failed = orva::forEachOrdinarySubnet(ifname, kReadFailed,
                                                           [&](DHCP_SERVER_CONF& conf, const std::string& tag) {
                                                               list.append(subnetObject(conf, ifname, tag, false));
                                                               return orva::Outcome();
                                                           }))
        return failed;
    if (!orva::hasSubnetConf(ifname, DHCPD_PXE_TAG))
        return std::nullopt;
    DHCP_SERVER_CONF pxe{};
    if (ORVADHCPGetDhcpServerConf(DHCPD_PXE_TAG, ifname.c_str(), &pxe) == 0) {
        LOG_ERROR("Cannot get dhcp server config on interface:%s", ifname.c_str());
        return orva::operationFailed(kReadFailed);
    }
    list.append(subnetObject(pxe, ifname, DHCPD_PXE_TAG, true));
    return std::nullopt;
}

orva::Reply serveGet(const Json::Value& params, int version)
{
    std::string ifname;
    if (orva::Outcome refused = orva::readIfname(params, kIfname, ifname))
        return *refused;
    if (!isIfnameExist(ifname.c_str()))
        return orva::refuse(kNoSuchInterface);

    // The interface-wide values come from the first subnet (behind a gap
    // too), or else from the PXE subnet; with neither, the record stays
    // cleared.
    orva::ServerFragment stored;
    stored.ifname = ifname;
    const std::string firstTag = orva::firstOrdinaryTag(ifname);
    if (ORVADHCPGetDhcpServerConf(firstTag.c_str(), ifname.c_str(), &stored.conf) == 0 &&
        ORVADHCPGetDhcpServerConf(DHCPD_PXE_TAG, ifname.c_str(), &stored.conf) == 0)
        LOG_DEBUGMSG("Cannot read Global setting on %s%d or %s", ifname.c_str(), 0, DHCPD_PXE_TAG);
    if (version > 1)
        stored.lines = orva::storedServerLines(ifname);

    Json::Value list(Json::arrayValue);
    if (orva::Outcome failed = listSubnets(ifname, list))
        return *failed;
    // On when any subnet is, one behind a gap included: it is served.
    for (const Json::Value& subnet : list)
        stored.served = stored.served || subnet["activated"].asBool();

    const auto& rows = orva::serverSettingRows(version);
    Json::Value reply = orva::settingsJson(orva::readFragment(stored, rows), rows);
    reply["subnetList"] = list;
    return reply;
}

} // namespace

void DHCPGet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    // Nothing is written by a read, so a failure here leaves no trace.
    orva::runGuarded(response, kReadFailed, [&] { return serveGet(request->GetParam("", Json::Value()), 1); });
}

void DHCPGetV2(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, kReadFailed, [&] { return serveGet(request->GetParam("", Json::Value()), 2); });
}

// Version 2 "describe": {} -> {"settings": [{"name": "pdns", "type": "string", "label": ..., ...}]}, every
// interface-wide member as the setting table declares it ("since": 2 for those that version 1 lacks).
void DHCPDescribeV2(ORVA::APIRequest*, ORVA::APIResponse* response)
{
    orva::runGuarded(response, "internal error", [] {
        Json::Value reply(Json::objectValue);
        reply["settings"] = orva::describeSettings(orva::serverSettingTable());
        return orva::Reply(reply);
    });
}
