/*
 * Keeps the live sessions in a map from the SHA-256 digest of an id to the moment it ends, so the
 * ids themselves are not stored. Creating a session first clears out the ended ones, and a check
 * removes the one it finds expired. Requests run on several threads, so the map is touched only
 * under the mutex.
 */
#include "webapi_session.h"

#include "webapi_token.h"

#include <openssl/sha.h>

namespace webapi {

namespace {

std::string digestOf(const std::string& id)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(id.data()), id.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

} // namespace

bool SessionStore::create(std::string& id, std::string& error)
{
    if (!randomToken(id, error))
        return false;
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    dropEnded(now);
    // Ended sessions are already gone, so a live one is pushed out only when 64 are live: the next
    // sign-in removes the one with the earliest end.
    if (endByDigest_.size() >= kMaxSessions) {
        auto first = endByDigest_.begin();
        for (auto it = endByDigest_.begin(); it != endByDigest_.end(); ++it)
            if (it->second < first->second)
                first = it;
        endByDigest_.erase(first);
    }
    endByDigest_[digestOf(id)] = now + lifetime_;
    return true;
}

bool SessionStore::isValid(const std::string& id)
{
    if (id.empty())
        return false;
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = endByDigest_.find(digestOf(id));
    if (it == endByDigest_.end())
        return false;
    if (it->second <= now) {
        endByDigest_.erase(it);
        return false;
    }
    return true;
}

void SessionStore::revoke(const std::string& id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    endByDigest_.erase(digestOf(id));
}

// The caller holds mutex_, which must not be locked twice.
void SessionStore::dropEnded(Clock::time_point now)
{
    for (auto it = endByDigest_.begin(); it != endByDigest_.end();)
        it = it->second <= now ? endByDigest_.erase(it) : std::next(it);
}

} // namespace webapi
