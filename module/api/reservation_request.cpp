/*
 * Turns one JSON element into a Reservation, or returns the refusal of the first member that
 * fails. The presence of "mac" picks one of two rule tables, which differ only in the key that
 * fills client. The chosen table is walked row by row, so its order decides which fault is
 * reported when several members are bad.
 */
#include "reservation_request.h"

#include "conf/static_host_values.h"
#include "request_reader.h"

namespace orva {

namespace {

bool keepsHostLine(const std::string& text)
{
    return !breaksHostLine(text);
}

constexpr Refusal kBadClient{"bad client identifier", "Bad client identifier"};
// The empty second text keeps these refusals out of the log.
constexpr Refusal kBadValue{"bad value", ""};

const MemberRule<Reservation> kByMac[] = {
    {"mac", &Reservation::client, Presence::RequiredNonEmpty, kBadClient, kBadClient, keepsHostLine, kBadClient},
    {"ip", &Reservation::address, Presence::RequiredNonEmpty, kBadValue, kBadValue, keepsHostLine, kBadValue},
    {"hostname", &Reservation::hostname, Presence::Optional, kBadValue, kBadValue, keepsHostLine, kBadValue},
};

const MemberRule<Reservation> kByClientId[] = {
    {"clid", &Reservation::client, Presence::RequiredNonEmpty, kBadClient, kBadClient, keepsHostLine, kBadClient},
    {"ip", &Reservation::address, Presence::RequiredNonEmpty, kBadValue, kBadValue, keepsHostLine, kBadValue},
    {"hostname", &Reservation::hostname, Presence::Optional, kBadValue, kBadValue, keepsHostLine, kBadValue},
};

// The rules one at a time, so that the refused member is known.
template <size_t N>
Outcome readByRules(const Json::Value& element, const MemberRule<Reservation> (&rules)[N], Reservation& out,
                    const char** failedMember)
{
    for (const MemberRule<Reservation>& rule : rules) {
        const MemberRule<Reservation> one[1] = {rule};
        if (Outcome refused = readMembers(element, one, out)) {
            // The key lives in a static table, so the pointer outlasts this call; on success
            // *failedMember is left untouched.
            if (failedMember != nullptr)
                *failedMember = rule.key;
            return refused;
        }
    }
    return std::nullopt;
}

} // namespace

Outcome readReservationElement(const Json::Value& element, Reservation& out, const char** failedMember)
{
    // Set before any member is checked, so it holds even for a refused element.
    out.byMac = findMember(element, "mac") != nullptr;
    return out.byMac ? readByRules(element, kByMac, out, failedMember)
                     : readByRules(element, kByClientId, out, failedMember);
}

} // namespace orva
