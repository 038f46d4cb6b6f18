// ORVA.Core.Network.DHCPServer.Reservation get: the reservations of the
// static-host file.
//
//   version 1: {} ->
//     {"reservationList": [{"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"}]}
//   version 2: {} ->
//     {"reservationList": {
//        "ipv4": [{"clid": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"}],
//        "ipv6": [{"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::10", "hostname": "pc2"}]}}
#include "handlers.h"

#include "conf/dhcp_server_conf.h"
#include "conf/static_hosts.h"
#include "olibc.h"
#include "request_params.h"
#include "util/file_io.h"
#include "util/log.h"

#include <string>
#include <type_traits>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

// Buffer sizes that readStaticConf fills.
constexpr size_t kClientBufLen = 1024;
constexpr size_t kAddressBufLen = 46;
constexpr size_t kHostnameBufLen = 1024;
// The IPv4 entries carry at most this much of the client and the address.
constexpr size_t kIPv4EntryChars = 20;

Json::Value reservationEntry(const char* clientKey, const std::string& client, const std::string& address,
                             const char* hostname)
{
    Json::Value entry(Json::objectValue);
    entry[clientKey] = client;
    entry["ip"] = address;
    entry["hostname"] = hostname;
    return entry;
}

template <typename Version>
Json::Value emptyReservationList()
{
    if constexpr (std::is_same_v<Version, LeaseV4V6>) {
        Json::Value list(Json::objectValue);
        list["ipv4"] = Json::Value(Json::arrayValue);
        list["ipv6"] = Json::Value(Json::arrayValue);
        return list;
    } else {
        return Json::Value(Json::arrayValue);
    }
}

// Adds the entry of one decoded host line; the address alone decides the list.
template <typename Version>
void addReservation(Json::Value& list, const char* client, const char* address, const char* hostname)
{
    const bool isIPv4 = BlOLIBIsIpAddr(address) == 1;
    const std::string client4 = std::string(client).substr(0, kIPv4EntryChars);
    const std::string address4 = std::string(address).substr(0, kIPv4EntryChars);
    if constexpr (std::is_same_v<Version, LeaseV4V6>) {
        if (isIPv4)
            list["ipv4"].append(reservationEntry("clid", client4, address4, hostname));
        else if (BlOLIBIsv6IpAddrValid(address) == 1)
            list["ipv6"].append(reservationEntry("clid", client, address, hostname));
    } else {
        if (isIPv4)
            list.append(reservationEntry("mac", client4, address4, hostname));
    }
}

template <typename Version>
orva::Reply serveReservationGet()
{
    Json::Value list = emptyReservationList<Version>();
    // No static-host file means no reservations.
    if (orva::isReadable(DHCPD_STATIC_FILE)) {
        orva::Stream in = orva::openStream(DHCPD_STATIC_FILE, "r");
        if (!in) {
            LOG_ERROR("Can not open DHCP static file");
            return orva::operationFailed("Can not open DHCP static file");
        }
        char client[kClientBufLen] = {};
        char address[kAddressBufLen] = {};
        char hostname[kHostnameBufLen] = {};
        std::string line;
        while (orva::readLine(in.get(), line)) {
            if (readStaticConf(client, address, hostname, line.c_str()) < 4)
                continue;
            addReservation<Version>(list, client, address, hostname);
        }
    }
    Json::Value reply(Json::objectValue);
    reply["reservationList"] = list;
    return reply;
}

} // namespace

template <typename Version>
void DHCPGetAddressReservation(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    (void)request;
    orva::runGuarded(response, "internal error", [] { return serveReservationGet<Version>(); });
}

template void DHCPGetAddressReservation<LeaseV4Only>(ORVA::APIRequest* request, ORVA::APIResponse* response);
template void DHCPGetAddressReservation<LeaseV4V6>(ORVA::APIRequest* request, ORVA::APIResponse* response);
