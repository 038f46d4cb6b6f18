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
#include "lease/lease_log.h"
#include "lease/lease_log_lock.h"
#include "lease/lease_reading.h"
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

// One record of the log, read into the buffers that readClientList fills.
struct ClientRecord {
    char client[orva::kLeaseClientCap];
    char address[orva::kLeaseAddressCap];
    char hostName[orva::kLeaseHostNameCap];
    char expireText[orva::kExpireTextCap];
    char ifName[orva::kLeaseIfNameCap];
};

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

Json::Value textValue(const char* text, size_t maxChars)
{
    const size_t length = strnlen(text, maxChars);
    if (length == 0)
        return Json::Value(kEmpty);
    return Json::Value(text, text + length);
}

Json::Value expireValue(const char* text)
{
    if (strcmp(text, kExpired.c_str()) == 0)
        return Json::Value(kExpired);
    if (strcmp(text, kUnlimited.c_str()) == 0)
        return Json::Value(kUnlimited);
    return textValue(text, orva::kExpireTextCap);
}

Json::Value clientEntry(const Json::StaticString& clientKey, const ClientRecord& r, size_t shownChars)
{
    Json::Value entry(Json::objectValue);
    entry[clientKey] = textValue(r.client, shownChars);
    entry[kIp] = textValue(r.address, shownChars);
    entry[kHostname] = textValue(r.hostName, orva::kLeaseHostNameCap);
    if (r.expireText[0] != '\0')
        entry[kExpire] = expireValue(r.expireText);
    return entry;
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
    if (BlOLIBIsIpAddr(r.address) != 0)
        arrays.ipv4->append(clientEntry(kMac, r, kShownChars));
}

void addClient(LeaseV4V6, const ClientRecord& r, const ClientArrays& arrays)
{
    if (BlOLIBIsIpAddr(r.address) == 1)
        arrays.ipv4->append(clientEntry(kClid, r, kShownChars));
    else if (BlOLIBIsv6IpAddrValid(r.address) == 1)
        arrays.ipv6->append(clientEntry(kClid, r, std::string::npos));
}

// The update and the expiry pass under one hold of the lease-log lock; log
// ends as they left the file. The reply to send on failure goes
// to *failure.
bool refreshLeaseLog(orva::ReservationIndex& reservations, std::string& log, const char** failure)
{
    const orva::LeaseLogLock lock;
    if (!lock.held()) {
        LOG_ERROR("Failed to lock %s", DHCPD_LEASE_LOG_LOCK);
        LOG_ERROR("Updating leasetime failed");
        *failure = "updating leasetime failed";
        return false;
    }
    // The log is read once: each step hands it on as it leaves it.
    if (orva::updateLeaseLogHoldingLock(&log) < 0) {
        LOG_ERROR("Updating leasetime failed");
        *failure = "updating leasetime failed";
        return false;
    }
    if (orva::removeExpiredLeasesHoldingLock(reservations, &log) < 0) {
        LOG_ERROR("Cannot remove expired lease");
        *failure = "cannot remove expired lease";
        return false;
    }
    return true;
}

template <typename Version>
void listClients(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    const ORVA::APIParameter<std::string> ifname = request->GetAndCheckString("ifname", ORVA::PARAM_REQUIRED, nullptr);
    if (ifname.IsInvalid() || ifname.Get().empty()) {
        LOG_ERROR("bad interface name");
        orva::replyError(response, orva::kCodeBadRequest, "bad interface name");
        return;
    }
    Json::Value body(Json::objectValue);
    if (!isDHCPGlobalEnable()) {
        body["clientList"] = emptyClientList(Version());
        response->SetSuccess(std::move(body));
        return;
    }

    {
        orva::ReservationIndex reservations;
        std::string log;
        const char* failure = nullptr;
        if (!refreshLeaseLog(reservations, log, &failure)) {
            orva::replyError(response, orva::kCodeOperationFailed, failure);
            return;
        }
        body["clientList"] = clientListFromLog<Version>(log, ifname.Get(), reservations);
    }
    // The log and the index are gone by now, and the reply is handed over
    // without a copy: a list of many clients is the largest thing here.
    response->SetSuccess(std::move(body));
}

} // namespace

template <typename Version>
Json::Value clientListFromLog(std::string_view log, const std::string& ifname, orva::ReservationIndex& reservations)
{
    Json::Value list = emptyClientList(Version());
    const ClientArrays arrays = clientArrays(Version(), list);
    std::vector<std::string_view> lines;
    orva::splitLines(log, lines);
    const time_t now = time(nullptr);
    ClientRecord r;
    for (const std::string_view line : lines) {
        // Emptied for every line: a line that cannot be read leaves an empty
        // interface, which no request names, and no entry carries values
        // of an earlier line.
        r.client[0] = r.address[0] = r.hostName[0] = r.expireText[0] = r.ifName[0] = '\0';
        orva::readLeaseRecord(r.client, r.address, r.hostName, r.expireText, r.ifName, line, reservations, now);
        if (ifname != r.ifName)
            continue;
        addClient(Version(), r, arrays);
    }
    return list;
}

template Json::Value clientListFromLog<LeaseV4Only>(std::string_view, const std::string&, orva::ReservationIndex&);
template Json::Value clientListFromLog<LeaseV4V6>(std::string_view, const std::string&, orva::ReservationIndex&);

template <typename Version>
void DHCPGetClientList(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    try {
        listClients<Version>(request, response);
    } catch (const std::exception&) {
        // Memory ran short on a huge log: say so rather than take the host
        // down. Every reply above is the last thing its path does, so none
        // went through yet (the framework offers no way to ask).
        LOG_ERROR("Failed to alloc memory.");
        orva::replyError(response, orva::kCodeOperationFailed, "Failed to alloc memory.");
    }
}

template void DHCPGetClientList<LeaseV4Only>(ORVA::APIRequest*, ORVA::APIResponse*);
template void DHCPGetClientList<LeaseV4V6>(ORVA::APIRequest*, ORVA::APIResponse*);
