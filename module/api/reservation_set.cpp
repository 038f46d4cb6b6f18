// ORVA.Core.Network.DHCPServer.Reservation set: replaces every reservation.
//
//   {"reservationData": [
//      {"mac": "aa:bb:cc:dd:ee:ff", "ip": "192.168.1.10", "hostname": "pc1"},
//      {"clid": "00:01:00:01:aa:bb", "ip": "2001:db8::10"}]}
//   -> null; every error is 4302 (4300 when the file cannot be written) with a
//   null body.
//
// The whole list is checked before anything is written, so a refused call
// leaves the stored reservations, the static-host placeholder and the running
// service as they were.
#include "handlers.h"

#include "conf/reservations.h"
#include "conf/static_host_values.h"
#include "conf/static_hosts.h"
#include "request_params.h"
#include "request_reader.h"
#include "util/log.h"

#include <set>
#include <string>

static constexpr const char* kLogUnit = "dhcp_base";

namespace {

// Every refusal of this call has a null body.
const orva::ErrorReply kRefused{orva::kCodeBadRequest, Json::Value()};

// One element of the request, as its host line will carry it.
struct Reservation {
    bool byMac = false;
    std::string client;
    std::string address;
    std::string hostname;
};

bool keepsHostLine(const std::string& text)
{
    return !orva::breaksHostLine(text);
}

// Values holding "," or "=" are refused like a line break: the reader splits
// host lines there. Only the client member's refusal is logged.
constexpr orva::Refusal kBadClient{"bad client identifier", "Bad client identifier"};
constexpr orva::Refusal kBadValue{"bad value", ""};

const orva::MemberRule<Reservation> kByMac[] = {
    {"mac", &Reservation::client, orva::Presence::RequiredNonEmpty, kBadClient, kBadClient, keepsHostLine, kBadClient},
    {"ip", &Reservation::address, orva::Presence::RequiredNonEmpty, kBadValue, kBadValue, keepsHostLine, kBadValue},
    {"hostname", &Reservation::hostname, orva::Presence::Optional, kBadValue, kBadValue, keepsHostLine, kBadValue},
};

const orva::MemberRule<Reservation> kByClientId[] = {
    {"clid", &Reservation::client, orva::Presence::RequiredNonEmpty, kBadClient, kBadClient, keepsHostLine,
     kBadClient},
    {"ip", &Reservation::address, orva::Presence::RequiredNonEmpty, kBadValue, kBadValue, keepsHostLine, kBadValue},
    {"hostname", &Reservation::hostname, orva::Presence::Optional, kBadValue, kBadValue, keepsHostLine, kBadValue},
};

// The element's members, refused in this order: the client member, "ip",
// "hostname".
bool readReservation(const Json::Value& element, Reservation& out)
{
    // "mac" wins whenever it is present, usable or not.
    out.byMac = orva::findMember(element, "mac") != nullptr;
    return !(out.byMac ? orva::readMembers(element, kByMac, out) : orva::readMembers(element, kByClientId, out));
}

// Values that dnsmasq would refuse, stopping the whole service at its next
// start, or would read as something else than what they were given for.
bool isServable(const Reservation& r, Json::ArrayIndex index)
{
    if (r.byMac ? !orva::isMacAddressText(r.client) : !orva::isHexClientIdText(r.client)) {
        LOG_ERROR("reservationData[%u]: \"%.64s\" is no %s", index, r.client.c_str(),
                  r.byMac ? "MAC address" : "client identifier of hex bytes");
        return false;
    }
    if (r.byMac ? !orva::isHostLineIPv4(r.address) : !orva::isHostLineIPv6(r.address)) {
        LOG_ERROR("reservationData[%u]: \"%.64s\" is no %s address", index, r.address.c_str(),
                  r.byMac ? "IPv4" : "IPv6");
        return false;
    }
    if (!r.hostname.empty() && !orva::isHostLineHostname(r.hostname)) {
        LOG_ERROR("reservationData[%u]: \"%.64s\" is no host name that dnsmasq takes", index, r.hostname.c_str());
        return false;
    }
    return true;
}

// The element's host line, or false when the element is refused. dnsmasq
// refuses to start when two host lines reserve one IPv4 address.
bool hostLineOf(const Json::Value& element, Json::ArrayIndex index, std::set<std::string>& reservedIPv4,
                std::string& line)
{
    Reservation r;
    if (!readReservation(element, r) || !isServable(r, index))
        return false;
    line = formatStaticHostLine(r.byMac ? STATIC_HOST_FORMAT_V4 : STATIC_HOST_FORMAT_V6, r.client.c_str(),
                                r.address.c_str(), r.hostname.c_str());
    if (line.size() > kStaticHostLineMaxChars) {
        LOG_ERROR("reservationData[%u]: host line longer than %zu characters", index, kStaticHostLineMaxChars);
        return false;
    }
    if (r.byMac && !reservedIPv4.insert(r.address).second) {
        LOG_ERROR("reservationData[%u]: IPv4 address %s is reserved twice", index, r.address.c_str());
        return false;
    }
    return true;
}

orva::Outcome serveReservationSet(ORVA::APIRequest* request)
{
    const ORVA::APIParameter<Json::Value> data =
        request->GetAndCheckArray("reservationData", ORVA::PARAM_REQUIRED, nullptr);
    if (data.IsInvalid()) {
        LOG_ERROR("bad reservation data");
        return kRefused;
    }
    const Json::Value& elements = data.Get();
    std::set<std::string> reservedIPv4;
    std::string hostLines;
    for (Json::ArrayIndex i = 0; i < elements.size(); ++i) {
        std::string line;
        if (!hostLineOf(elements[i], i, reservedIPv4, line))
            return kRefused;
        hostLines += line + "\n";
    }
    return orva::storeReservations(hostLines);
}

} // namespace

void DHCPSetAddressReservation(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, nullptr, [&] { return serveReservationSet(request); });
}
