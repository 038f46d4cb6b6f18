// The session store behind the page's sign-in: a session lasts its lifetime,
// ends at sign-out, and sign-ins beyond the cap push out the session that
// ends first instead of growing without bound.
#include "webapi_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using webapi::SessionStore;

std::string newSession(SessionStore& store)
{
    std::string id;
    std::string error;
    EXPECT_TRUE(store.create(id, error)) << error;
    return id;
}

// A session is valid until it is revoked; ids are random and never match
// another session's or a guess.
TEST(SessionStore, ValidUntilRevoked)
{
    SessionStore store;
    const std::string a = newSession(store);
    const std::string b = newSession(store);
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(store.isValid(a));
    EXPECT_FALSE(store.isValid(""));
    EXPECT_FALSE(store.isValid(std::string(64, '0')));
    EXPECT_FALSE(store.isValid(a.substr(0, 63)));
    store.revoke(a);
    EXPECT_FALSE(store.isValid(a));
    EXPECT_TRUE(store.isValid(b));
    store.revoke("no such session");
}

// A session past its lifetime is refused.
TEST(SessionStore, EndsAtItsLifetime)
{
    SessionStore store(std::chrono::seconds(0));
    EXPECT_FALSE(store.isValid(newSession(store)));
    store.setLifetime(std::chrono::seconds(3600));
    EXPECT_TRUE(store.isValid(newSession(store)));
}

// One sign-in beyond the cap pushes out the oldest session only.
TEST(SessionStore, CapPushesOutTheOldest)
{
    SessionStore store;
    std::vector<std::string> ids;
    for (size_t i = 0; i < webapi::kMaxSessions; ++i)
        ids.push_back(newSession(store));
    const std::string extra = newSession(store);
    EXPECT_FALSE(store.isValid(ids.front()));
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_TRUE(store.isValid(ids[i])) << i;
    EXPECT_TRUE(store.isValid(extra));
}

} // namespace
