// The session store behind the page's sign-in, and the Host and Origin
// rules in front of every route: a session lasts its lifetime, needs its
// secret, ends at sign-out or by its public id, and sign-ins beyond the cap
// push out the least recently used session; a Host must name this server,
// and a state-changing request must come from the page's own origin.
#include "webapi_session.h"
#include "webapi_session_origin.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using webapi::NewSession;
using webapi::SessionCheck;
using webapi::SessionOrigin;
using webapi::SessionStore;
using webapi::SessionView;

SessionOrigin originOf(const std::string& address, const std::string& token = "admin")
{
    SessionOrigin origin;
    origin.address = address;
    origin.userAgent = "test";
    origin.tokenName = token;
    origin.tokenDigest = std::string(64, token[0]);
    return origin;
}

NewSession newSession(SessionStore& store, const std::string& address = "127.0.0.1")
{
    const SessionOrigin origin = originOf(address);
    NewSession session;
    std::string error;
    EXPECT_TRUE(store.create(origin, session, error)) << error;
    return session;
}

bool isValid(SessionStore& store, const NewSession& s)
{
    return store.check(s.cookie, s.secret) == SessionCheck::Valid;
}

// A session is valid with its own secret only, until it is revoked; cookie,
// secret and public id are random, apart and never match a guess.
TEST(SessionStore, ValidWithItsSecretUntilRevoked)
{
    SessionStore store;
    const NewSession a = newSession(store);
    const NewSession b = newSession(store);
    EXPECT_EQ(a.cookie.size(), 64u);
    EXPECT_EQ(a.secret.size(), 64u);
    EXPECT_EQ(a.id.size(), 32u);
    EXPECT_EQ(std::set<std::string>({a.cookie, a.secret, a.id, b.cookie, b.secret, b.id}).size(), 6u);
    EXPECT_TRUE(isValid(store, a));
    SessionView view;
    ASSERT_EQ(store.check(a.cookie, a.secret, &view), SessionCheck::Valid);
    EXPECT_EQ(view.id, a.id);
    EXPECT_EQ(view.origin.tokenName, "admin");
    EXPECT_TRUE(view.current);
    for (const std::string& secret :
         {std::string(), std::string("1"), b.secret, a.secret.substr(0, 63), a.secret + "0", a.cookie})
        EXPECT_EQ(store.check(a.cookie, secret), SessionCheck::WrongSecret) << secret;
    for (const std::string& cookie : {std::string(), std::string(64, '0'), a.cookie.substr(0, 63), a.secret, a.id})
        EXPECT_EQ(store.check(cookie, a.secret), SessionCheck::Unknown) << cookie;
    store.revoke(a.cookie);
    EXPECT_EQ(store.check(a.cookie, a.secret), SessionCheck::Unknown);
    EXPECT_TRUE(isValid(store, b));
    store.revoke("no such session");
}

// A session past its lifetime is refused and no longer listed.
TEST(SessionStore, EndsAtItsLifetime)
{
    SessionStore store(std::chrono::seconds(0));
    const NewSession ended = newSession(store);
    EXPECT_EQ(store.check(ended.cookie, ended.secret), SessionCheck::Unknown);
    EXPECT_TRUE(store.list("").empty());
    store.setLifetime(std::chrono::seconds(3600));
    EXPECT_TRUE(isValid(store, newSession(store)));
}

// The list shows every live session, the most recently used first, marks
// the asking one, and a session ended by its public id is gone.
TEST(SessionStore, ListAndEndById)
{
    SessionStore store;
    const NewSession a = newSession(store, "10.0.0.1");
    const NewSession b = newSession(store, "10.0.0.2");
    ASSERT_TRUE(isValid(store, a));
    std::vector<SessionView> list = store.list(b.cookie);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, a.id);
    EXPECT_EQ(list[0].origin.address, "10.0.0.1");
    EXPECT_FALSE(list[0].current);
    EXPECT_EQ(list[1].id, b.id);
    EXPECT_TRUE(list[1].current);
    EXPECT_GT(list[1].openedAt, 0);
    EXPECT_GT(list[1].expiresIn, 3000);
    EXPECT_FALSE(store.revokeById(std::string(32, '0')));
    EXPECT_TRUE(store.revokeById(a.id));
    EXPECT_FALSE(store.revokeById(a.id));
    EXPECT_EQ(store.check(a.cookie, a.secret), SessionCheck::Unknown);
    list = store.list("");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, b.id);
    EXPECT_FALSE(list[0].current);
}

// A sign-in from a browser that holds a live session of the same token (a
// second tab) joins it: same cookie, secret and id; another token, or the
// same name of another token, gets a session of its own.
TEST(SessionStore, SignInOfTheSameTokenJoinsTheBrowsersSession)
{
    SessionStore store;
    const NewSession first = newSession(store);
    NewSession joined;
    ASSERT_TRUE(store.join(first.cookie, originOf("127.0.0.1"), joined));
    EXPECT_EQ(joined.cookie, first.cookie);
    EXPECT_EQ(joined.secret, first.secret);
    EXPECT_EQ(joined.id, first.id);
    EXPECT_GT(joined.expiresIn, 3000);
    EXPECT_FALSE(store.join(first.cookie, originOf("127.0.0.1", "ops"), joined));
    SessionOrigin renewed = originOf("127.0.0.1");
    renewed.tokenDigest = std::string(64, 'z');
    EXPECT_FALSE(store.join(first.cookie, renewed, joined));
    EXPECT_FALSE(store.join("", originOf("127.0.0.1"), joined));
    EXPECT_FALSE(store.join(first.secret, originOf("127.0.0.1"), joined));
    store.revoke(first.cookie);
    EXPECT_FALSE(store.join(first.cookie, originOf("127.0.0.1"), joined));
    EXPECT_EQ(store.list("").size(), 0u);
}

// One sign-in beyond the cap pushes out the least recently used session:
// the first one, used again, stays; the second, never used since, goes.
TEST(SessionStore, CapPushesOutTheLeastRecentlyUsed)
{
    SessionStore store;
    std::vector<NewSession> sessions;
    for (size_t i = 0; i < webapi::kMaxSessions; ++i)
        sessions.push_back(newSession(store));
    ASSERT_TRUE(isValid(store, sessions[0]));
    const NewSession extra = newSession(store);
    EXPECT_TRUE(isValid(store, sessions[0]));
    EXPECT_FALSE(isValid(store, sessions[1]));
    for (size_t i = 2; i < sessions.size(); ++i)
        EXPECT_TRUE(isValid(store, sessions[i])) << i;
    EXPECT_TRUE(isValid(store, extra));
    EXPECT_EQ(store.list("").size(), webapi::kMaxSessions);
}

// The Host names each listen address takes, and what it refuses.
TEST(ServerNames, HostMustNameThisServer)
{
    struct Case {
        const char* listen;
        std::vector<std::string> names;
        std::vector<std::string> allowed;
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {"127.0.0.1",
         {},
         {"127.0.0.1", "127.0.0.1:8480", "localhost:8480", "LOCALHOST", "localhost."},
         {"", "127.0.0.2:8480", "evil.example:8480", "127.0.0.1:", "127.0.0.1:x", "127.0.0.1:8480:1",
          "localhost.evil.example", "[::1]:8480", "127.1", "2130706433"}},
        {"::1", {}, {"[::1]:8480", "[0:0::1]", "localhost"}, {"::1", "[::1", "127.0.0.1", "[localhost]"}},
        {"192.0.2.5",
         {"orva.lan", "Box.Example."},
         {"192.0.2.5:443", "orva.lan", "ORVA.LAN:8480", "box.example"},
         {"localhost", "192.0.2.6", "lan", "orva.lan.evil.example"}},
        {"0.0.0.0", {}, {"192.0.2.5", "10.1.2.3:8480", "[2001:db8::1]", "localhost"}, {"orva.lan", "evil.example"}},
    };
    for (const Case& c : cases) {
        webapi::ServerNames names;
        names.set(c.listen, c.names);
        for (const std::string& host : c.allowed)
            EXPECT_TRUE(names.allows(host)) << c.listen << " " << host;
        for (const std::string& host : c.refused)
            EXPECT_FALSE(names.allows(host)) << c.listen << " " << host;
    }
}

// A state-changing request goes on only from the page's own origin, or
// from a client that names none (a script).
TEST(ServerNames, OriginMustBeThePageItself)
{
    struct Case {
        bool https;
        const char* origin;    // nullptr: no header
        const char* fetchSite; // nullptr: no header
        bool admitted;
    };
    const Case cases[] = {
        {false, nullptr, nullptr, true},
        {false, "http://127.0.0.1:8480", "same-origin", true},
        {false, "HTTP://127.0.0.1:8480", nullptr, true},
        {false, nullptr, "none", true},
        {false, "http://127.0.0.1:9999", nullptr, false},
        {false, "http://127.0.0.1:8480", "same-site", false},
        {false, nullptr, "cross-site", false},
        {false, "null", nullptr, false},
        {false, "https://127.0.0.1:8480", nullptr, false},
        {true, "https://127.0.0.1:8480", "same-origin", true},
        {true, "http://127.0.0.1:8480", nullptr, false},
    };
    for (const Case& c : cases) {
        httplib::Request req;
        req.set_header("Host", "127.0.0.1:8480");
        if (c.origin != nullptr)
            req.set_header("Origin", c.origin);
        if (c.fetchSite != nullptr)
            req.set_header("Sec-Fetch-Site", c.fetchSite);
        std::string why;
        EXPECT_EQ(webapi::fromOwnOrigin(req, c.https, why), c.admitted)
            << (c.origin ? c.origin : "-") << " " << (c.fetchSite ? c.fetchSite : "-");
        EXPECT_EQ(why.empty(), c.admitted) << why;
    }
}

} // namespace
