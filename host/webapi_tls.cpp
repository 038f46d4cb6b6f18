/*
 * Sets up HTTPS for the server and carries each connection through its TLS start and end. At
 * start, setUpTls picks the certificate and key files, from the arguments or through rootPair,
 * which makes a pair when a file is missing; tlsContext loads them and the context goes to the
 * server. For each connection, acceptTls turns a socket into an SSL object and endTls closes and
 * frees it. Failures at start come back as false or null with a message in error, and OpenSSL's
 * error queue is emptied along the way so that old entries don't colour later results.
 */
#include "webapi_tls.h"

#include "file_access.h"
#include "webapi_serve_server.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace webapi {

namespace {

// 3650 days; in seconds that is 315360000, which still fits a 32-bit long when selfSigned
// multiplies it out.
constexpr long kValidDays = 10 * 365;

// The free function is a template argument, so the deleter holds no state. It must return void,
// which is why BIO uses BIO_free_all: BIO_free returns an int and would not match.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

// Takes the oldest error in this thread's queue, usually the root cause, and drops the rest so
// that the next message doesn't report them. An empty queue gives "what: unknown error".
std::string opensslError(const std::string& what)
{
    const unsigned long code = ERR_get_error();
    char text[256] = "unknown error";
    if (code != 0)
        ERR_error_string_n(code, text, sizeof(text));
    ERR_clear_error();
    return what + ": " + text;
}

// The data pointer leads into the BIO's own memory, so the text is copied out and outlives the
// BIO. An empty BIO gives an empty string.
std::string bioText(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// 16 bytes hold an IPv6 address, the larger of the two forms; only the parse result counts, the
// bytes are dropped.
bool isIpAddress(const std::string& name)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

// Builds the extension from OpenSSL's configuration text, such as "critical,CA:FALSE".
// X509_add_ext stores a copy, so ext still frees its own object; -1 appends it after those already
// there.
bool addExtension(X509* cert, int nid, const std::string& value)
{
    // The certificate stands as both issuer and subject, since it signs itself. No configuration
    // database is attached, so the value text must be complete in itself.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// The names a browser checks the certificate against: the listen address,
// and for a wildcard address the machine's host name.
std::string subjectAltNames(const std::string& name)
{
    std::string names = (isIpAddress(name) ? "IP:" : "DNS:") + name;
    if (name == "0.0.0.0" || name == "::") {
        // The buffer starts zeroed and its last byte is never offered to gethostname, so a cut-off
        // name is still terminated.
        char host[256] = "";
        if (gethostname(host, sizeof(host) - 1) == 0 && host[0] != '\0')
            names = std::string("DNS:") + host;
    }
    return names;
}

// Returns null with error set on failure. The key is only borrowed: the certificate takes its
// public half and is signed with it.
X509Ptr selfSigned(EVP_PKEY* key, const std::string& name, std::string& error)
{
    X509Ptr cert(X509_new());
    unsigned char serial[16];
    if (!cert || RAND_bytes(serial, sizeof(serial)) != 1) {
        error = opensslError("cannot start a certificate");
        return nullptr;
    }
    // BN_bin2bn reads the bytes most significant first, so this clears the top bit of the whole
    // number: 0xff becomes 0x7f, leaving at most 127 random bits.
    serial[0] &= 0x7f; // a positive serial number
    BIGNUM* serialNumber = BN_bin2bn(serial, sizeof(serial), nullptr);
    // The number is written into the certificate's own serial field, so only the BIGNUM needs
    // freeing, and BN_free accepts null.
    const bool serialSet = serialNumber != nullptr &&
                           BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(cert.get()));
    BN_free(serialNumber);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    // X.509 limits a common name to 64 characters, so a longer host name gets a fixed text here;
    // the full name still goes into the alternative names.
    const std::string cn = name.size() < 64 ? name : std::string("orva appliance");
    // The chain stops at the first failing step, whose error is then reported. Version 2 means
    // X.509 v3, which extensions need. The start lies an hour back so that a client with a
    // slightly slow clock accepts it. The issuer is copied from the subject, so the CN must be
    // added first, and signing comes last because the signature covers all the rest.
    const bool ok = serialSet && X509_set_version(cert.get(), 2) == 1 &&
                    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60L * 60L) != nullptr &&
                    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidDays * 24L * 60L * 60L) != nullptr &&
                    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0) == 1 &&
                    X509_set_issuer_name(cert.get(), subject) == 1 && X509_set_pubkey(cert.get(), key) == 1 &&
                    addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
                    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature") &&
                    addExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
                    addExtension(cert.get(), NID_subject_alt_name, subjectAltNames(name)) &&
                    X509_sign(cert.get(), key, EVP_sha256()) > 0;
    if (!ok) {
        error = opensslError("cannot make the certificate");
        return nullptr;
    }
    return cert;
}

// The root's own key must stay the server's: a key others may read is refused.
bool checkPrivate(const std::string& keyFile, std::string& error)
{
    struct stat st;
    if (stat(keyFile.c_str(), &st) != 0) {
        error = "cannot read " + keyFile + ": " + strerror(errno);
        return false;
    }
    // Any group or other bit refuses the key, not just the read bits: 0640 & 077 leaves 040, while
    // 0600 leaves 0.
    if ((st.st_mode & 077) != 0) {
        error = keyFile + " may be read by others (it must have mode 0600); remove it and the certificate "
                          "to have a new pair made";
        return false;
    }
    return true;
}

// Sets certFile and keyFile to the pair under the root. The name matters only when a pair is made;
// an existing pair is kept even if the listen address has changed since.
bool rootPair(const std::string& name, std::string& certFile, std::string& keyFile, std::string& error)
{
    certFile = olibc::rooted(kTlsCertPath);
    keyFile = olibc::rooted(kTlsKeyPath);
    if (certFile.empty() || keyFile.empty()) {
        error = "cannot resolve the certificate's place under the root";
        return false;
    }
    // One missing file is enough to make both anew, since a new certificate can't match a key from
    // an earlier pair.
    if (access(certFile.c_str(), F_OK) != 0 || access(keyFile.c_str(), F_OK) != 0) {
        if (!makeSelfSignedPair(name, certFile, keyFile, error))
            return false;
    }
    return checkPrivate(keyFile, error);
}

} // namespace

bool makeSelfSignedPair(const std::string& name, const std::string& certFile, const std::string& keyFile,
                        std::string& error)
{
    // EVP_PKEY_Q_keygen needs OpenSSL 3.0 or later.
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) {
        error = opensslError("cannot make a key");
        return false;
    }
    X509Ptr cert = selfSigned(key.get(), name, error);
    if (!cert)
        return false;
    // Both PEM texts are finished in memory before either file is touched, so an encoding failure
    // leaves the files as they were. The key is written without a passphrase, so the server can
    // start unattended.
    BioPtr keyPem(BIO_new(BIO_s_mem()));
    BioPtr certPem(BIO_new(BIO_s_mem()));
    if (!keyPem || !certPem ||
        PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(certPem.get(), cert.get()) != 1) {
        error = opensslError("cannot write the certificate");
        return false;
    }
    // The key first: a certificate is never there without its key.
    if (!olibc::replaceAll(keyFile, bioText(keyPem.get()), 0600)) {
        error = "cannot write " + keyFile + ": " + strerror(errno);
        return false;
    }
    if (!olibc::replaceAll(certFile, bioText(certPem.get()), 0644)) {
        error = "cannot write " + certFile + ": " + strerror(errno);
        return false;
    }
    return true;
}

namespace {

// Loads both files as PEM, the server's certificate first and then its chain, and checks that the
// key belongs to it. The caller owns the returned context; on failure it is freed here, and
// SSL_CTX_free accepts null.
SSL_CTX* tlsContext(const std::string& certFile, const std::string& keyFile, std::string& error)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    const bool ok = ctx != nullptr && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
                    SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) == 1 &&
                    SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                    SSL_CTX_check_private_key(ctx) == 1;
    if (!ok) {
        error = opensslError("OpenSSL refuses the certificate " + certFile + " or its key " + keyFile);
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

} // namespace

// An empty certPath with a true result means that the server stays on plain HTTP. certPath is set
// only after the context has been handed over.
bool setUpTls(const ServeArgs& args, ServeServer& server, std::string& certPath, std::string& error)
{
    certPath.clear();
    if (!needsTls(args))
        return true;
    std::string certFile = args.tlsCert;
    std::string keyFile = args.tlsKey;
    // The two differ in emptiness exactly when one option was given without the other.
    if (certFile.empty() != keyFile.empty()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    if (certFile.empty() && !rootPair(args.listen, certFile, keyFile, error))
        return false;
    SSL_CTX* ctx = tlsContext(certFile, keyFile, error);
    if (ctx == nullptr)
        return false;
    server.useTls(ctx);
    certPath = certFile;
    return true;
}

// The socket stays the caller's, also on failure: SSL_set_fd doesn't make SSL_free close it.
SSL* acceptTls(SSL_CTX* ctx, int sock, std::chrono::seconds deadline)
{
    // With a 200 ms timeout a silent peer makes SSL_accept return with WANT_READ, so the loop gets
    // to look at the clock. Without it one blocking read could outlast the deadline.
    const timeval shortWait{0, 200 * 1000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &shortWait, sizeof(shortWait));
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &shortWait, sizeof(shortWait));
    SSL* ssl = SSL_new(ctx);
    if (ssl == nullptr || SSL_set_fd(ssl, sock) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    const auto until = std::chrono::steady_clock::now() + deadline;
    NoSigpipe guard;
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, so a leftover entry could make a
        // mere timeout look like a fatal error.
        ERR_clear_error();
        const int rc = SSL_accept(ssl);
        if (rc == 1)
            return ssl;
        const int reason = SSL_get_error(ssl, rc);
        if ((reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) ||
            std::chrono::steady_clock::now() >= until) {
            SSL_free(ssl);
            ERR_clear_error();
            return nullptr;
        }
    }
}

// A single SSL_shutdown call sends the closing alert. The guard must be in place before it, as the
// peer may already have gone.
void endTls(SSL* ssl)
{
    if (ssl == nullptr)
        return;
    NoSigpipe guard;
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
}

// A blocked SIGPIPE stays pending instead of ending the process. old_ keeps the thread's earlier
// mask, so guards may nest.
NoSigpipe::NoSigpipe()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
}

// Must run on the thread that built the guard, since both the mask and the pending signal belong
// to it.
NoSigpipe::~NoSigpipe()
{
    // A SIGPIPE that a write raised meanwhile is taken, not delivered.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // A zero timeout makes sigtimedwait return at once when nothing is pending. The loop must come
    // before the mask is restored, or a pending SIGPIPE would be delivered at that moment.
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

} // namespace webapi
