/*
 * Keeps sessions in one map, guarded by a mutex and keyed by the SHA-256 digest of the cookie, so
 * that a lookup hashes the cookie it is given. A session is created with a fresh cookie, secret
 * and id; a later join with the same cookie and token origin gets the same secret back, and a
 * check needs cookie and secret together. Join and check renew the time of last use, which decides
 * eviction and list order, but never the end. Ended sessions leave when the store is swept on
 * create or list, or when a check meets one.
 */
#include "webapi_session.h"

#include "webapi_token.h"

#include <openssl/sha.h>

#include <algorithm>

namespace webapi {

namespace {

// The public id that names a session in lists: 16 random bytes, unrelated
// to its cookie and its secret.
constexpr size_t kIdBytes = 16;

// The result is the 32 raw bytes of the digest, not hex; they may include zero bytes, hence the
// explicit length.
std::string digestOf(const std::string& text)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

// Wall-clock seconds for display in views; expiry and order of use are reckoned with Clock
// instead.
int64_t epochSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool SessionStore::create(const SessionOrigin& origin, NewSession& out, std::string& error)
{
    // On failure the store is untouched, but out may already hold some of the new values.
    if (!randomToken(out.cookie, error) || !randomToken(out.secret, error) || !randomHex(kIdBytes, out.id, error))
        return false;
    const Clock::time_point now = Clock::now();
    Session session;
    session.id = out.id;
    session.secret = out.secret;
    session.secretDigest = digestOf(out.secret);
    session.origin = origin;
    session.end = now + lifetime_;
    session.used = now;
    session.openedAt = epochSeconds();
    session.usedAt = session.openedAt;
    std::lock_guard<std::mutex> lock(mutex_);
    // Ended sessions go first, so that a live one is evicted only when live ones alone fill the
    // store.
    dropEnded(now);
    if (byCookieDigest_.size() >= kMaxSessions) {
        const auto leastRecent = std::min_element(byCookieDigest_.begin(), byCookieDigest_.end(),
                                                  [](const auto& a, const auto& b) {
                                                      return a.second.used < b.second.used;
                                                  });
        byCookieDigest_.erase(leastRecent);
    }
    byCookieDigest_[digestOf(out.cookie)] = std::move(session);
    out.expiresIn = lifetime_.count();
    return true;
}

bool SessionStore::join(const std::string& cookie, const SessionOrigin& origin, NewSession& out)
{
    if (cookie.empty())
        return false;
    const Clock::time_point now = Clock::now();
    const std::string cookieDigest = digestOf(cookie);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = byCookieDigest_.find(cookieDigest);
    // Both name and digest of the token must match: a cookie opened under one token does not yield
    // its secret to a caller with another. A session whose end equals now has ended.
    if (it == byCookieDigest_.end() || it->second.end <= now || it->second.origin.tokenName != origin.tokenName ||
        it->second.origin.tokenDigest != origin.tokenDigest)
        return false;
    Session& session = it->second;
    session.used = now;
    session.usedAt = epochSeconds();
    out.cookie = cookie;
    out.secret = session.secret;
    out.id = session.id;
    // Rounded down: with 59.9 seconds left this gives 59, and in the last second 0 though the
    // session still holds.
    out.expiresIn = std::chrono::duration_cast<std::chrono::seconds>(session.end - now).count();
    return true;
}

SessionCheck SessionStore::check(const std::string& cookie, const std::string& secret, SessionView* view)
{
    if (cookie.empty())
        return SessionCheck::Unknown;
    const Clock::time_point now = Clock::now();
    // Both digests before the lock: the secret's is compared whatever the
    // lookup found, in time that tells nothing of it.
    const std::string cookieDigest = digestOf(cookie);
    const std::string secretDigest = digestOf(secret);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = byCookieDigest_.find(cookieDigest);
    if (it == byCookieDigest_.end())
        return SessionCheck::Unknown;
    Session& session = it->second;
    if (session.end <= now) {
        byCookieDigest_.erase(it);
        return SessionCheck::Unknown;
    }
    // A wrong secret leaves the session in place and its time of use unchanged, so failed tries
    // neither end it nor shield it from eviction.
    if (!equalInConstantTime(secretDigest, session.secretDigest))
        return SessionCheck::WrongSecret;
    session.used = now;
    session.usedAt = epochSeconds();
    if (view != nullptr) {
        *view = viewOf(session, now);
        view->current = true;
    }
    return SessionCheck::Valid;
}

void SessionStore::revoke(const std::string& cookie)
{
    const std::string cookieDigest = digestOf(cookie);
    std::lock_guard<std::mutex> lock(mutex_);
    byCookieDigest_.erase(cookieDigest);
}

bool SessionStore::revokeById(const std::string& id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The map is keyed by cookie digest, so finding an id takes a walk through it.
    for (auto it = byCookieDigest_.begin(); it != byCookieDigest_.end(); ++it)
        if (it->second.id == id) {
            // Read before the erase destroys the session. One that has ended is removed too, but
            // reported as not found.
            const bool live = it->second.end > Clock::now();
            byCookieDigest_.erase(it);
            return live;
        }
    return false;
}

std::vector<SessionView> SessionStore::list(const std::string& cookie)
{
    const std::string cookieDigest = digestOf(cookie);
    const Clock::time_point now = Clock::now();
    // The Clock time travels beside each view, so that sorting, most recent first, is finer than
    // whole seconds and can run after the lock is released.
    std::vector<std::pair<Clock::time_point, SessionView>> found;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropEnded(now);
        for (const auto& [digest, session] : byCookieDigest_) {
            found.emplace_back(session.used, viewOf(session, now));
            found.back().second.current = !cookie.empty() && digest == cookieDigest;
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<SessionView> views;
    views.reserve(found.size());
    for (auto& entry : found)
        views.push_back(std::move(entry.second));
    return views;
}

// Copies neither the secret nor the cookie digest; the caller sets current, since only it knows
// the asking cookie.
SessionView SessionStore::viewOf(const Session& session, Clock::time_point now)
{
    SessionView view;
    view.id = session.id;
    view.origin = session.origin;
    view.openedAt = session.openedAt;
    view.usedAt = session.usedAt;
    view.expiresIn = std::chrono::duration_cast<std::chrono::seconds>(session.end - now).count();
    return view;
}

void SessionStore::dropEnded(Clock::time_point now)
{
    // erase returns the following entry, so the loop header has no increment of its own.
    for (auto it = byCookieDigest_.begin(); it != byCookieDigest_.end();)
        it = it->second.end <= now ? byCookieDigest_.erase(it) : std::next(it);
}

} // namespace webapi
