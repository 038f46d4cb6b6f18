// HTTPS of `webapi serve`: which protocol versions and cipher suites a real
// server takes from an OpenSSL client, a key file that others may read, a
// compressed body over HTTPS; and the root's own certificate, which names
// the listen address (every address of the machine for a wildcard) and is
// made again when it no longer does.
#include "compressed_zeros.h"
#include "module_test.h"
#include "serve_process.h"
#include "webapi_tls_pair.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

const std::string kWebapi = ORVA_BUILD_DIR "/webapi";
const std::string kEchoModule = ORVA_BUILD_DIR "/libecho_module.so";
const std::string kEcho = R"({"api":"Test.Echo","version":1,"method":"echo","params":{"k":1}})";

// One TLS client connection to 127.0.0.1:port with the given protocol
// version and TLS 1.2 cipher list; ok() when the handshake succeeded.
class TlsClient {
public:
    TlsClient(int port, int version, const char* ciphers)
    {
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(ctx_, version);
        SSL_CTX_set_max_proto_version(ctx_, version);
        // The client may offer what the server must refuse.
        SSL_CTX_set_security_level(ctx_, 0);
        if (ciphers != nullptr)
            SSL_CTX_set_cipher_list(ctx_, ciphers);
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A handshake or a reply that does not come at once is a failure.
        const timeval wait{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            return;
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        ok_ = SSL_connect(ssl_) == 1;
        ERR_clear_error();
    }
    ~TlsClient()
    {
        if (ssl_ != nullptr)
            SSL_free(ssl_);
        SSL_CTX_free(ctx_);
        close(fd_);
    }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    bool ok() const { return ok_; }
    std::string cipher() const { return ok_ ? SSL_get_cipher_name(ssl_) : ""; }

    // Sends request and reads until the reply's body is there (by its
    // Content-Length) or the connection ends.
    std::string exchange(const std::string& request)
    {
        if (SSL_write(ssl_, request.data(), static_cast<int>(request.size())) <= 0)
            return "";
        std::string reply;
        char buf[16384];
        for (;;) {
            const size_t headEnd = reply.find("\r\n\r\n");
            const size_t at = reply.find("Content-Length: ");
            if (headEnd != std::string::npos && at != std::string::npos &&
                reply.size() >= headEnd + 4 + std::stoul(reply.substr(at + 16)))
                return reply;
            const int n = SSL_read(ssl_, buf, sizeof(buf));
            if (n <= 0)
                return reply;
            reply.append(buf, static_cast<size_t>(n));
        }
    }

private:
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool ok_ = false;
};

class TlsTest : public orva_test::ModuleTest {
protected:
    // A pair made by the openssl program: "ec" (P-256) or "rsa".
    std::string makePair(const std::string& kind)
    {
        const std::string cert = root.dir() + "/" + kind + ".crt";
        const std::string key = root.dir() + "/" + kind + ".key";
        const std::string type = kind == "ec" ? "-newkey ec -pkeyopt ec_paramgen_curve:P-256" : "-newkey rsa:2048";
        const std::string command = "openssl req -x509 " + type + " -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                                    key + " -out " + cert + " 2>/dev/null";
        EXPECT_EQ(system(command.c_str()), 0);
        chmod(key.c_str(), 0600);
        return kind;
    }
    std::string certOf(const std::string& kind) const { return root.dir() + "/" + kind + ".crt"; }
    std::string keyOf(const std::string& kind) const { return root.dir() + "/" + kind + ".key"; }

    bool startWith(const std::string& kind)
    {
        return server_.start(kWebapi, {"--module", kEchoModule, "--tls-cert", certOf(kind), "--tls-key", keyOf(kind)},
                             root.dir() + "/serve.log");
    }
    std::string token() const
    {
        std::string token = root.read("/etc/orva/webapi.token");
        token.erase(token.find_last_not_of('\n') + 1);
        return token;
    }

    orva_test::ServeProcess server_;
};

// TLS 1.2 with an ECDHE key exchange and an AEAD cipher only, for an EC and
// an RSA certificate; TLS 1.3 as OpenSSL has it; nothing older.
TEST_F(TlsTest, OnlyForwardSecretAeadSuitesAreTaken)
{
    const struct {
        const char* kind;
        int version;
        const char* ciphers;
        bool taken;
    } cases[] = {
        {"ec", TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"ec", TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"ec", TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA", false},
        {"ec", TLS1_2_VERSION, "ECDHE-ECDSA-AES256-SHA384", false},
        {"ec", TLS1_3_VERSION, nullptr, true},
        {"ec", TLS1_1_VERSION, "ALL:@SECLEVEL=0", false},
        {"rsa", TLS1_2_VERSION, "ECDHE-RSA-AES256-GCM-SHA384", true},
        {"rsa", TLS1_2_VERSION, "AES128-GCM-SHA256", false},
        {"rsa", TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA", false},
        {"rsa", TLS1_2_VERSION, "AES256-SHA256", false},
    };
    for (const char* kind : {"ec", "rsa"}) {
        SCOPED_TRACE(kind);
        makePair(kind);
        ASSERT_TRUE(startWith(kind)) << server_.line() << root.read("/serve.log");
        EXPECT_NE(server_.line().find("(https)"), std::string::npos) << server_.line();
        for (const auto& c : cases) {
            if (std::string(c.kind) != kind)
                continue;
            SCOPED_TRACE(c.ciphers != nullptr ? c.ciphers : "TLS 1.3");
            TlsClient client(server_.port(), c.version, c.ciphers);
            EXPECT_EQ(client.ok(), c.taken) << client.cipher();
        }
        server_.kill();
    }
}

// A key file that others may read is refused at the start, with a message
// that says what to do; the server does not start.
TEST_F(TlsTest, AKeyOthersMayReadIsRefused)
{
    makePair("ec");
    chmod(keyOf("ec").c_str(), 0644);
    EXPECT_FALSE(startWith("ec"));
    EXPECT_EQ(server_.exitStatusWithin(10), 2);
    const std::string log = root.read("/serve.log");
    EXPECT_NE(log.find(keyOf("ec") + " may be read by others (mode 0644)"), std::string::npos) << log;
    EXPECT_NE(log.find("chmod 600"), std::string::npos) << log;
}

// A compressed body over HTTPS is refused on its head as over HTTP, and
// the server's memory does not grow.
TEST_F(TlsTest, CompressedBodiesAreRefusedOverHttps)
{
    makePair("ec");
    ASSERT_TRUE(startWith("ec")) << server_.line();
    const std::string br = orva_test::compressedZeros("br", 256 * 1024 * 1024);
    const long before = server_.memoryKiB("VmHWM:");
    TlsClient client(server_.port(), TLS1_3_VERSION, nullptr);
    ASSERT_TRUE(client.ok());
    const std::string head = "POST /webapi HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token() + "\r\n";
    const std::string reply = client.exchange(
        head + "Content-Encoding: br\r\nContent-Length: " + std::to_string(br.size()) + "\r\n\r\n" + br);
    EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 415"), 0) << reply;
    EXPECT_NE(reply.find("with a Content-Encoding (br)"), std::string::npos) << reply;
    const std::string next = client.exchange(head + "Content-Length: " + std::to_string(kEcho.size()) + "\r\n\r\n" +
                                             kEcho);
    EXPECT_EQ(next.compare(0, 12, "HTTP/1.1 200"), 0) << next;
    EXPECT_LT(server_.memoryKiB("VmHWM:") - before, 16 * 1024);
}

// Over HTTPS too, more clients than the server has workers that connect and
// then send nothing, or half a handshake, hold none: a call of another
// client is answered at once all the while.
TEST_F(TlsTest, SilentClientsHoldNoWorkerOverHttps)
{
    makePair("ec");
    ASSERT_TRUE(startWith("ec")) << server_.line();
    std::vector<int> silent;
    for (int i = 0; i < 600; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(server_.port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        // Every other one sends the first bytes of a TLS record, no more.
        if (i % 2 == 0) {
            ASSERT_EQ(send(fd, "\x16\x03\x01\x02", 4, MSG_NOSIGNAL), 4);
        }
        silent.push_back(fd);
    }
    const std::string head = "POST /webapi HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token() + "\r\n";
    for (int i = 0; i < 3; ++i) {
        TlsClient client(server_.port(), TLS1_3_VERSION, nullptr);
        ASSERT_TRUE(client.ok());
        const std::string reply = client.exchange(head + "Content-Length: " + std::to_string(kEcho.size()) +
                                                  "\r\n\r\n" + kEcho);
        EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 200"), 0) << reply;
    }
    for (const int fd : silent)
        close(fd);
}

// Names of the machine's interfaces of a family, as the certificate carries them.
std::vector<std::string> interfaceNames(int family)
{
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return names;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != family)
            continue;
        char text[INET6_ADDRSTRLEN];
        const void* bytes = family == AF_INET
                                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr)
                                : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr);
        names.push_back(std::string("IP:") + inet_ntop(family, bytes, text, sizeof(text)));
    }
    freeifaddrs(list);
    return names;
}

// A wildcard address is named by every address the machine has (of IPv4
// for 0.0.0.0, of both families for ::); any other by itself.
TEST(CertificateNames, NameTheListenAddress)
{
    EXPECT_EQ(webapi::certificateNames("10.213.0.1"), std::vector<std::string>{"IP:10.213.0.1"});
    EXPECT_EQ(webapi::certificateNames("appliance.lan"), std::vector<std::string>{"DNS:appliance.lan"});
    const std::vector<std::string> any4 = webapi::certificateNames("0.0.0.0");
    const std::vector<std::string> any6 = webapi::certificateNames("::");
    std::vector<std::string> v4 = interfaceNames(AF_INET);
    std::vector<std::string> v6 = interfaceNames(AF_INET6);
    ASSERT_NE(std::find(v4.begin(), v4.end(), "IP:127.0.0.1"), v4.end());
    for (const std::string& name : v4) {
        EXPECT_NE(std::find(any4.begin(), any4.end(), name), any4.end()) << name;
        EXPECT_NE(std::find(any6.begin(), any6.end(), name), any6.end()) << name;
    }
    for (const std::string& name : v6) {
        EXPECT_EQ(std::find(any4.begin(), any4.end(), name), any4.end()) << name;
        EXPECT_NE(std::find(any6.begin(), any6.end(), name), any6.end()) << name;
    }
}

class RootPairTest : public orva_test::ModuleTest {};

// The root's own pair is made once for an address, kept while it names the
// address, and made again (a new key too) when the address changes.
TEST_F(RootPairTest, IsMadeAgainWhenItNoLongerNamesTheListenAddress)
{
    std::string cert;
    std::string key;
    bool remade = true;
    std::string error;
    ASSERT_TRUE(webapi::rootPair("10.213.0.1", cert, key, remade, error)) << error;
    EXPECT_FALSE(remade);
    EXPECT_TRUE(webapi::certificateNamesAll(cert, {"IP:10.213.0.1"}));
    struct stat st;
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string firstKey = root.read(webapi::kTlsKeyPath);

    ASSERT_TRUE(webapi::rootPair("10.213.0.1", cert, key, remade, error)) << error;
    EXPECT_FALSE(remade);
    EXPECT_EQ(root.read(webapi::kTlsKeyPath), firstKey);

    ASSERT_TRUE(webapi::rootPair("10.213.0.2", cert, key, remade, error)) << error;
    EXPECT_TRUE(remade);
    EXPECT_TRUE(webapi::certificateNamesAll(cert, {"IP:10.213.0.2"}));
    EXPECT_FALSE(webapi::certificateNamesAll(cert, {"IP:10.213.0.1"}));
    EXPECT_NE(root.read(webapi::kTlsKeyPath), firstKey);

    // From one address to the wildcard: every address of the machine.
    ASSERT_TRUE(webapi::rootPair("::", cert, key, remade, error)) << error;
    EXPECT_TRUE(remade);
    EXPECT_TRUE(webapi::certificateNamesAll(cert, webapi::certificateNames("::")));
    EXPECT_TRUE(webapi::certificateNamesAll(cert, {"IP:127.0.0.1"}));

    // An IPv6 address is compared as a number, whatever its spelling.
    ASSERT_TRUE(webapi::rootPair("fd00:0::1", cert, key, remade, error)) << error;
    EXPECT_TRUE(remade);
    EXPECT_TRUE(webapi::certificateNamesAll(cert, {"IP:fd00:0:0:0:0:0:0:1"}));
    ASSERT_TRUE(webapi::rootPair("fd00::1", cert, key, remade, error)) << error;
    EXPECT_FALSE(remade);
}

} // namespace
