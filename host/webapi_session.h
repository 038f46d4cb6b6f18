// Browser sessions of `webapi serve`. The page signs in once with a token
// and gets a random session id in an HttpOnly cookie, so that the token does
// not stay in the browser, and a secret of the session that the page keeps
// in sessionStorage and sends with every request. Cookies do not keep to a
// port: a page on another port of the same host rides along with the
// cookie, but it cannot read this origin's sessionStorage. A session ends at
// its fixed lifetime, at sign-out, or when the administrator ends it.
#ifndef ORVA_HOST_WEBAPI_SESSION_H
#define ORVA_HOST_WEBAPI_SESSION_H

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace webapi {

constexpr int kDefaultSessionSeconds = 12 * 60 * 60;
// Sign-ins beyond this push out the session that was used least recently:
// a client that signs in again and again costs memory bounded by this, and
// an administrator who keeps working is not signed out by it.
constexpr size_t kMaxSessions = 64;

// Who opened a session, as the session list shows it.
struct SessionOrigin {
    std::string address;
    std::string userAgent;
    std::string tokenName;
    bool readOnly = false;
    // The token's digest: which token of that name (never shown).
    std::string tokenDigest;
};

// What a new session gives its browser: the cookie's value, the secret
// for the anti-forgery header, and the public id that names it in lists.
struct NewSession {
    std::string cookie;
    std::string secret;
    std::string id;
    int64_t expiresIn = 0; // seconds left
};

// One session as the page sees it; never its cookie or its secret.
struct SessionView {
    std::string id;
    SessionOrigin origin;
    int64_t openedAt = 0; // seconds since the epoch
    int64_t usedAt = 0;
    int64_t expiresIn = 0; // seconds left
    bool current = false;  // the session of the asking request
};

enum class SessionCheck {
    Valid,
    Unknown,     // no such session, or it ended
    WrongSecret, // the session exists, the secret is missing or wrong
};

class SessionStore {
public:
    using Clock = std::chrono::steady_clock;

    explicit SessionStore(std::chrono::seconds lifetime = std::chrono::seconds(kDefaultSessionSeconds))
        : lifetime_(lifetime)
    {
    }

    // A new session; false when no random bytes could be had.
    bool create(const SessionOrigin& origin, NewSession& out, std::string& error);
    // The live session of cookie, when it was opened with the same token:
    // a tab of the same browser that signs in (it has no secret of its own)
    // joins it, rather than replacing the cookie under the other tabs. False
    // when there is no such session.
    bool join(const std::string& cookie, const SessionOrigin& origin, NewSession& out);
    // Whether cookie and secret name a live session; a valid use makes it
    // the most recently used. view, when given, is filled for a valid one.
    SessionCheck check(const std::string& cookie, const std::string& secret, SessionView* view = nullptr);
    // Ends the session of this cookie now; an unknown one is no error.
    void revoke(const std::string& cookie);
    // Ends the session of this public id; false when there is none.
    bool revokeById(const std::string& id);
    // The live sessions, most recently used first; the one of cookie is
    // marked current.
    std::vector<SessionView> list(const std::string& cookie);

    std::chrono::seconds lifetime() const { return lifetime_; }
    void setLifetime(std::chrono::seconds lifetime) { lifetime_ = lifetime; }

private:
    struct Session {
        std::string id;
        std::string secret;
        std::string secretDigest;
        SessionOrigin origin;
        Clock::time_point end;
        Clock::time_point used;
        int64_t openedAt = 0;
        int64_t usedAt = 0;
    };

    void dropEnded(Clock::time_point now);
    static SessionView viewOf(const Session& session, Clock::time_point now);

    std::chrono::seconds lifetime_;
    std::mutex mutex_;
    // Keyed by a digest of the cookie: a lookup compares digests, so its
    // time tells nothing of how much of a guessed cookie was right.
    std::map<std::string, Session> byCookieDigest_;
};

} // namespace webapi

#endif
