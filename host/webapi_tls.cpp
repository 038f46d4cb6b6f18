/*
 * Sets up TLS for the server and takes its connections through it with OpenSSL. setUpTls hands the
 * server a context made from the certificate and key; for a connection, newTlsSession then ties a
 * session to the socket, stepTlsHandshake is repeated while it returns Again, and endTls finishes.
 * OpenSSL's error queue belongs to the thread, so these steps clear it to keep one connection's
 * failure out of another's result.
 */
#include "webapi_tls.h"

#include "webapi_log.h"
#include "webapi_serve_server.h"
#include "webapi_tls_pair.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace webapi {

namespace {

// TLS 1.2 with forward secrecy and an AEAD cipher only (no CBC, no SHA-1
// MAC, no static RSA key exchange); TLS 1.3 with OpenSSL's own suites, all
// of which are so. No renegotiation.
constexpr const char* kTls12Ciphers = "ECDHE+AESGCM:ECDHE+CHACHA20";

bool useKey(SSL_CTX* ctx, const std::string& keyFile, std::string& error)
{
    std::string pem;
    if (!readPrivateKeyFile(keyFile, pem, error))
        return false;
    // The BIO reads pem in place, so the text must stay intact until the key is parsed; it is
    // wiped right after, whether or not that worked.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = bio != nullptr ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    OPENSSL_cleanse(&pem[0], pem.size());
    const bool used = key != nullptr && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    // The context holds its own reference to the key, so this drops only the local one.
    EVP_PKEY_free(key);
    if (!used)
        error = opensslError("OpenSSL refuses the key " + keyFile);
    return used;
}

SSL_CTX* tlsContext(const std::string& certFile, const std::string& keyFile, std::string& error)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    bool ok = ctx != nullptr && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) == 1;
    if (ok) {
        SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
        ok = SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) == 1;
        if (!ok)
            error = opensslError("OpenSSL refuses the certificate " + certFile);
    } else {
        error = opensslError("OpenSSL cannot set up TLS");
    }
    ok = ok && useKey(ctx, keyFile, error);
    if (ok && SSL_CTX_check_private_key(ctx) != 1) {
        error = opensslError("the key " + keyFile + " is not the certificate's " + certFile);
        ok = false;
    }
    if (!ok) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

} // namespace

bool setUpTls(const ServeArgs& args, ServeServer& server, std::string& certPath, std::string& error)
{
    certPath.clear();
    if (!needsTls(args))
        return true;
    std::string certFile = args.tlsCert;
    std::string keyFile = args.tlsKey;
    // Both or neither: one without the other is an error, and with neither rootPair supplies the
    // paths.
    if (certFile.empty() != keyFile.empty()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    bool remade = false;
    if (certFile.empty() && !rootPair(args.listen, certFile, keyFile, remade, error))
        return false;
    if (remade)
        logLine("webapi serve: " + certFile + " did not name " + args.listen +
                " (and, for it, every address of this machine); a new pair was made");
    SSL_CTX* ctx = tlsContext(certFile, keyFile, error);
    if (ctx == nullptr)
        return false;
    server.useTls(ctx);
    // Set last, so that certPath stays empty when TLS is off or its setup failed.
    certPath = certFile;
    return true;
}

SSL* newTlsSession(SSL_CTX* ctx, int sock)
{
    SSL* ssl = SSL_new(ctx);
    if (ssl == nullptr || SSL_set_fd(ssl, sock) != 1) {
        SSL_free(ssl);
        ERR_clear_error();
        return nullptr;
    }
    return ssl;
}

TlsStep stepTlsHandshake(SSL* ssl)
{
    const NoSigpipe guard;
    ERR_clear_error();
    const int rc = SSL_accept(ssl);
    if (rc == 1)
        return TlsStep::Done;
    const int reason = SSL_get_error(ssl, rc);
    // Must follow SSL_get_error, which looks at the queue itself.
    ERR_clear_error();
    return reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE ? TlsStep::Again : TlsStep::Failed;
}

void endTls(SSL* ssl)
{
    if (ssl == nullptr)
        return;
    NoSigpipe guard;
    // A single call tries to send close_notify and does not wait for the peer's; the socket stays
    // open for the caller to close.
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
}

NoSigpipe::NoSigpipe()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Blocks the signal for this thread only; the saved mask lets guards nest.
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
}

NoSigpipe::~NoSigpipe()
{
    // A SIGPIPE that a write raised meanwhile is taken, not delivered.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{0, 0};
    // The zero timeout ends the loop at once when nothing is pending. This must run before the old
    // mask returns, or a pending SIGPIPE would be delivered on unblocking.
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

} // namespace webapi
