#include "reservation_request.h"

#include "conf/static_host_values.h"
#include "request_params.h"
#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

bool readReservationElement(const Json::Value& element, Reservation& out, const char** failedMember)
{
    const char* ignored = nullptr;
    const char*& failed = failedMember != nullptr ? *failedMember : ignored;
    out.byMac = findMember(element, "mac") != nullptr;
    const char* clientKey = out.byMac ? "mac" : "clid";
    failed = clientKey;
    if (!getNonEmptyString(element, clientKey, out.client) || breaksHostLine(out.client)) {
        LOG_ERROR("Bad client identifier");
        return false;
    }
    failed = "ip";
    if (!getNonEmptyString(element, "ip", out.address) || breaksHostLine(out.address))
        return false;
    failed = "hostname";
    out.hostname.clear();
    switch (readString(element, "hostname", out.hostname)) {
    case MemberRead::Absent:
        return true;
    case MemberRead::Read:
        return !breaksHostLine(out.hostname);
    case MemberRead::WrongType:
        break;
    }
    return false;
}

} // namespace orva
