// ORVA.Core.Network.DHCPServer.ClientList "list": the clients holding leases
// on one interface, with the time each lease has left.
//
// Version 1: {"ifname": "eth0"} ->
//   {"clientList": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.20",
//                    "hostname": "pc1", "expire": "0,23,59"}]}
// Version 2: {"ifname": "eth0"} ->
//   {"clientList": {"ipv4": [{"clid": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.20",
//                             "hostname": "pc1", "expire": "unlimited"}],
//                   "ipv6": [{"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::20",
//                             "hostname": "", "expire": "expired"}]}}
#include "client_list.h"
#include "handlers.h"

#include "conf/activation.h"
#include "conf/dhcp_server_conf.h"
#include "lease/lease_line.h"
#include "lease/lease_refresh.h"
#include "lease/lease_text.h"
#include "lease/reservation_index.h"
#include "olibc.h"
#include "request_params.h"
#include "util/log.h"

#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

// The client and the IPv4 address are shown to at most 20 characters.
constexpr size_t kShownChars = 20;

// Keys and the fixed texts are static: a long list shares them instead of
// holding a copy in every entry.
const Json::StaticString kMac("mac");
const Json::StaticString kClid("clid");
const Json::StaticString kIp("ip");
const Json::StaticString kHostname("hostname");
const Json::StaticString kExpire("expire");
const Json::StaticString kEmpty("");
const Json::StaticString kExpired("expired");
const Json::StaticString kUnlimited("unlimited");

Json::Value textValue(std::string_view text)
{
    if (text.empty())
        return Json::Value(kEmpty);
    return Json::Value(text.data(), text.data() + text.size());
}

Json::Value expireValue(const char* text)
{
    if (strcmp(text, kExpired.c_str()) == 0)
        return Json::Value(kExpired);
    if (strcmp(text, kUnlimited.c_str()) == 0)
        return Json::Value(kUnlimited);
    return textValue(text);
}

// One record as readClientList delivers it, its remaining time worked out.
struct ClientRecord {
    std::string_view client;
    std::string_view address;
    std::string_view hostName;
    char addressText[orva::kLeaseAddressCap]; // the address as a C text
    char expireText[orva::kExpireTextCap];
};

// The entry is built in its place in the array: each member is one node and
// (unless it is a fixed text) one copy of its text, nothing more.
void appendClient(Json::Value& array, const Json::StaticString& clientKey, const ClientRecord& r, size_t shownChars)
{
    Json::Value& entry = array.append(Json::Value(Json::objectValue));
    entry[clientKey] = textValue(orva::firstBytes(r.client, shownChars));
    entry[kIp] = textValue(orva::firstBytes(r.address, shownChars));
    entry[kHostname] = textValue(r.hostName);
    if (r.expireText[0] != '\0')
        entry[kExpire] = expireValue(r.expireText);
}

Json::Value emptyClientList(LeaseV4Only)
{
    return Json::Value(Json::arrayValue);
}

Json::Value emptyClientList(LeaseV4V6)
{
    Json::Value list(Json::objectValue);
    list["ipv4"] = Json::Value(Json::arrayValue);
    list["ipv6"] = Json::Value(Json::arrayValue);
    return list;
}

// Where the entries of one version go.
struct ClientArrays {
    Json::Value* ipv4;
    Json::Value* ipv6; // null for version 1
};

ClientArrays clientArrays(LeaseV4Only, Json::Value& list)
{
    return {&list, nullptr};
}

ClientArrays clientArrays(LeaseV4V6, Json::Value& list)
{
    return {&list["ipv4"], &list["ipv6"]};
}

void addClient(LeaseV4Only, const ClientRecord& r, const ClientArrays& arrays)
{
    if (BlOLIBIsIpAddr(r.addressText) != 0)
        appendClient(*arrays.ipv4, kMac, r, kShownChars);
}

void addClient(LeaseV4V6, const ClientRecord& r, const ClientArrays& arrays)
{
    if (BlOLIBIsIpAddr(r.addressText) == 1)
        appendClient(*arrays.ipv4, kClid, r, kShownChars);
    else if (BlOLIBIsv6IpAddrValid(r.addressText) == 1)
        appendClient(*arrays.ipv6, kClid, r, std::string::npos);
}

// The request, one refresh of the lease log, the reply.
template <typename Version>
orva::Reply serveClientList(ORVA::APIRequest* request)
{
    const ORVA::APIParameter<std::string> ifname = request->GetAndCheckString("ifname", ORVA::PARAM_REQUIRED,
                                                                              nullptr);
    if (ifname.IsInvalid() || ifname.Get().empty()) {
        LOG_ERROR("bad interface name");
        return orva::badRequest("bad interface name", "");
    }
    Json::Value body(Json::objectValue);
    if (!isDHCPGlobalEnable()) {
        body["clientList"] = emptyClientList(Version());
        return body;
    }
    orva::ReservationIndex reservations;
    orva::ClientLeases leases;
    const orva::RefreshFailure failure = orva::refreshClientLeases(kLogUnit, reservations, leases);
    if (failure == orva::RefreshFailure::Lock || failure == orva::RefreshFailure::Update) {
        LOG_ERROR("Updating leasetime failed");
        return orva::operationFailed("updating leasetime failed");
    }
    if (failure == orva::RefreshFailure::Expiry) {
        LOG_ERROR("Cannot remove expired lease");
        return orva::operationFailed("cannot remove expired lease");
    }
    body["clientList"] = clientListOf<Version>(leases, ifname.Get(), reservations);
    // The reply goes to the response without a copy: a list of many
    // clients is the largest thing here.
    return body;
}

} // namespace

template <typename Version>
Json::Value clientListOf(orva::ClientLeases& leases, const std::string& ifname, orva::ReservationIndex& reservations)
{
    Json::Value list = emptyClientList(Version());
    const ClientArrays arrays = clientArrays(Version(), list);
    const std::string_view text = leases.table.text;
    ClientRecord r;
    for (size_t i = 0; i < leases.table.records.size(); ++i) {
        orva::LeaseLine& record = leases.table.records[i];
        // A line that cannot be read names no interface, and a request
        // always names one.
        if (!record.readable || (!leases.removed.empty() && leases.removed[i]))
            continue;
        // Every record's time is worked out, so that a failed reservation
        // check is told for each, whichever interface it is on.
        r.expireText[0] = '\0';
        orva::RemainingTimeFailure failure;
        orva::recordTimeLeft(text, record, reservations, 0, leases.now, r.expireText, &failure);
        orva::logRemainingTimeFailure(failure);
        if (ifname != record.ifName)
            continue;
        r.client = orva::clientOf(text, record);
        r.address = orva::addressOf(text, record);
        r.hostName = orva::hostOf(text, record);
        memcpy(r.addressText, r.address.data(), r.address.size());
        r.addressText[r.address.size()] = '\0';
        addClient(Version(), r, arrays);
    }
    return list;
}

template Json::Value clientListOf<LeaseV4Only>(orva::ClientLeases&, const std::string&, orva::ReservationIndex&);
template Json::Value clientListOf<LeaseV4V6>(orva::ClientLeases&, const std::string&, orva::ReservationIndex&);

template <typename Version>
void DHCPGetClientList(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    // Memory that runs short on a huge log is told as such, rather than
    // taking the host down.
    orva::runGuarded(response, "Failed to alloc memory.", [&] { return serveClientList<Version>(request); });
}

template void DHCPGetClientList<LeaseV4Only>(ORVA::APIRequest*, ORVA::APIResponse*);
template void DHCPGetClientList<LeaseV4V6>(ORVA::APIRequest*, ORVA::APIResponse*);
