// What the server's cap per peer counts as one peer: an IPv4 address
// however written, an IPv6 /64; loopback not at all (a local program may
// take any loopback address).
#include "webapi_serve_peers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace {

std::string keyOf(const char* address)
{
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1)
        v4->sin_family = AF_INET;
    else if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1)
        v6->sin6_family = AF_INET6;
    return webapi::peerKey(reinterpret_cast<const sockaddr*>(&storage));
}

TEST(ServePeers, OneKeyPerAddressOrSlash64AndNoneForLoopback)
{
    const struct {
        const char* address;
        const char* key;
    } cases[] = {
        {"10.213.0.20", "10.213.0.20"},
        {"::ffff:10.213.0.20", "10.213.0.20"},
        {"2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:bbbb:cccc:dddd:eeee", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"fe80::1", "fe80::/64"},
        {"127.0.0.1", ""},
        {"127.9.8.7", ""},
        {"::1", ""},
        {"::ffff:127.0.0.1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyOf(c.address), c.key) << c.address;
}

} // namespace
