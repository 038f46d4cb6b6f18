#include "lease_event.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace orva {

namespace {

// dnsmasq's own values are far shorter; a longer one is no value of dnsmasq.
constexpr size_t kMaxField = 1024;

const char* const kNames[] = {"granted", "renewed", "released", "expired"};

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// A decimal number of seconds, or nullopt.
std::optional<int64_t> secondsOf(const std::string& text)
{
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    for (char c : text) {
        if (!isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    errno = 0;
    const long long value = strtoll(text.c_str(), nullptr, 10);
    if (errno != 0)
        return std::nullopt;
    return static_cast<int64_t>(value);
}

// The lease's end: dnsmasq's expiry, else now plus the length or the time
// left. nullopt when the run names none that reads.
std::optional<int64_t> expiryOf(const ScriptRun& run, int64_t now)
{
    if (!run.leaseExpires.empty())
        return secondsOf(run.leaseExpires);
    for (const std::string* length : {&run.leaseLength, &run.timeRemaining}) {
        if (std::optional<int64_t> seconds = secondsOf(*length))
            return *seconds > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max()
                                                                        : now + *seconds;
    }
    return std::nullopt;
}

bool hasControl(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

} // namespace

const char* leaseEventName(LeaseEventKind kind)
{
    return kNames[static_cast<int>(kind)];
}

bool isLeaseEventName(const std::string& name)
{
    for (const char* known : kNames) {
        if (name == known)
            return true;
    }
    return false;
}

std::optional<LeaseEvent> leaseEventOf(const ScriptRun& run, int64_t now, std::string* why)
{
    why->clear();
    const bool del = run.action == "del";
    if (run.action != "add" && run.action != "old" && !del)
        return std::nullopt;
    // At its start dnsmasq reports every lease of its file with "old" and no
    // interface: nothing happened to them.
    if (run.action == "old" && run.interface.empty())
        return std::nullopt;
    for (const std::string* field : {&run.client, &run.ip, &run.hostname, &run.interface, &run.clientId}) {
        if (field->size() > kMaxField || hasControl(*field)) {
            *why = "a value of more than 1024 bytes or with a control character";
            return std::nullopt;
        }
    }
    if (run.client.empty() || run.ip.empty()) {
        *why = "no client or address";
        return std::nullopt;
    }
    const std::optional<int64_t> expiry = expiryOf(run, now);
    // A release needs no expiry to be told; the other events are not whole
    // without one, and no event with one that does not read.
    if (!expiry && (!del || !run.leaseExpires.empty())) {
        *why = "no expiry that reads as seconds";
        return std::nullopt;
    }

    LeaseEvent event;
    event.time = now;
    event.ip = run.ip;
    event.client = lowered(run.client);
    event.clientId = lowered(run.clientId);
    event.hostname = run.hostname;
    event.ifname = run.interface;
    event.expiry = expiry.value_or(0);
    if (run.action == "add") {
        event.kind = LeaseEventKind::Granted;
    } else if (!del) {
        event.kind = LeaseEventKind::Renewed;
    } else if (event.expiry != 0 && event.expiry <= now) {
        event.kind = LeaseEventKind::Expired;
        event.time = event.expiry;
    } else {
        // Time left, an infinite lease, or (dnsmasq built without a clock it
        // trusts) no end told: only a release ends those.
        event.kind = LeaseEventKind::Released;
    }
    return event;
}

} // namespace orva
