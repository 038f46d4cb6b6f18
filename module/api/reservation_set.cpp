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
#include "reservation_request.h"

#include "conf/activation.h"
#include "conf/dhcp_server_conf.h"
#include "conf/placeholders.h"
#include "conf/reservation_rules.h"
#include "request_params.h"
#include "util/log.h"

#include <string>
#include <vector>

static constexpr const char* kLogUnit = "dhcp_base";


static void serveReservationSet(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    const ORVA::APIParameter<Json::Value> data =
        request->GetAndCheckArray("reservationData", ORVA::PARAM_REQUIRED, nullptr);
    if (data.IsInvalid()) {
        LOG_ERROR("bad reservation data");
        response->SetError(orva::kCodeBadRequest, Json::Value());
        return;
    }

    const Json::Value& elements = data.Get();
    std::vector<std::string> reservedIPv4;
    std::string hostLines;
    for (Json::ArrayIndex i = 0; i < elements.size(); ++i) {
        orva::Reservation r;
        std::string line;
        if (!orva::readReservationElement(elements[i], r)) {
            response->SetError(orva::kCodeBadRequest, Json::Value());
            return;
        }
        if (const std::optional<std::string> refused = orva::hostLineOf(r, reservedIPv4, line)) {
            LOG_ERROR("reservationData[%u]: %s", i, refused->c_str());
            response->SetError(orva::kCodeBadRequest, Json::Value());
            return;
        }
        hostLines += line + "\n";
    }

    if (!orva::storeHostLines(hostLines)) {
        LOG_ERROR("Cannot write %s", DHCPD_STATIC_FILE);
        response->SetError(orva::kCodeOperationFailed, Json::Value());
        return;
    }
    // Neither result stops the call: the reservations are stored, and the
    // placeholder and the restart log their own failures.
    ORVADHCPGenFakeStaticFile();
    restartDHCPServer();
    response->SetSuccess(Json::Value());
}

void DHCPSetAddressReservation(ORVA::APIRequest* request, ORVA::APIResponse* response)
{
    orva::runGuarded(response, nullptr, [&] { serveReservationSet(request, response); });
}
