// Which listen addresses `webapi serve` may speak plain HTTP on: only those
// that are loopback as numbers (and "localhost"); a host name that merely
// starts like one gets HTTPS.
#include "webapi_tls.h"

#include <gtest/gtest.h>

namespace {

TEST(TlsAddress, PlainHttpOnlyOnLoopbackAddresses)
{
    struct Case {
        const char* listen;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.1.2.3", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},
        {"localhost", true},
        {"0.0.0.0", false},
        {"::", false},
        {"10.213.0.1", false},
        {"127.example.net", false},
        {"127.0.0.1.nip.io", false},
        {"127.", false},
        {"fe80::1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listen);
        EXPECT_EQ(webapi::isLoopback(c.listen), c.loopback);
        webapi::ServeArgs args;
        args.listen = c.listen;
        EXPECT_EQ(webapi::needsTls(args), !c.loopback);
    }
    // A certificate given on the command line is used on loopback too.
    webapi::ServeArgs given;
    given.listen = "127.0.0.1";
    given.tlsCert = "cert.pem";
    EXPECT_TRUE(webapi::needsTls(given));
}

} // namespace
