// Browser sessions of `webapi serve`. The page signs in once with the token
// and gets a random session id in an HttpOnly cookie, so that the token does
// not stay in the browser. A session ends at its fixed lifetime or at sign-out.
#ifndef ORVA_HOST_WEBAPI_SESSION_H
#define ORVA_HOST_WEBAPI_SESSION_H

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace webapi {

constexpr int kDefaultSessionSeconds = 12 * 60 * 60;
// Sign-ins beyond this push out the session that ends first: a client that
// signs in again and again costs memory bounded by this.
constexpr size_t kMaxSessions = 64;

class SessionStore {
public:
    using Clock = std::chrono::steady_clock;

    explicit SessionStore(std::chrono::seconds lifetime = std::chrono::seconds(kDefaultSessionSeconds))
        : lifetime_(lifetime)
    {
    }

    // A new session; its id (64 hex digits) in id. False when no random
    // bytes could be had.
    bool create(std::string& id, std::string& error);
    // True while the session exists and has not reached its end.
    bool isValid(const std::string& id);
    // Ends the session now; an unknown id is no error.
    void revoke(const std::string& id);

    std::chrono::seconds lifetime() const { return lifetime_; }
    void setLifetime(std::chrono::seconds lifetime) { lifetime_ = lifetime; }

private:
    void dropEnded(Clock::time_point now);

    std::chrono::seconds lifetime_;
    std::mutex mutex_;
    // Keyed by a digest of the id: a lookup compares digests, so its time
    // tells nothing of how much of a guessed id was right.
    std::map<std::string, Clock::time_point> endByDigest_;
};

} // namespace webapi

#endif
