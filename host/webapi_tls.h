// HTTPS for `webapi serve` beyond loopback: the token and the session cookie
// must not cross a network in clear. The certificate and key come from the
// command line, or a self-signed pair is made at the first start and kept
// under the root.
#ifndef ORVA_HOST_WEBAPI_TLS_H
#define ORVA_HOST_WEBAPI_TLS_H

#include "webapi_args.h"

#include <chrono>
#include <csignal>
#include <string>

struct ssl_st;
struct ssl_ctx_st;

namespace webapi {

class ServeServer;

// 127.0.0.0/8, ::1 (also as ::ffff:127.x.y.z) and "localhost" (webapi_tls_address.cpp).
// Any other host name is not: what it resolves to is not known here.
bool isLoopback(const std::string& address);

// True when the server for args speaks HTTPS.
bool needsTls(const ServeArgs& args);

// Nothing on loopback; elsewhere the server speaks HTTPS with args' pair or
// the root's own pair (made when missing), and certPath names the
// certificate. False with a message when the pair cannot be had or OpenSSL
// refuses it.
bool setUpTls(const ServeArgs& args, ServeServer& server, std::string& certPath, std::string& error);

// A server's TLS session on an accepted (non-blocking) socket; nullptr
// when OpenSSL has none to give.
ssl_st* newTlsSession(ssl_ctx_st* ctx, int sock);
// One step of the handshake with what has come: Again when it waits for
// the client, which the server's poller does (webapi_serve_server.h).
enum class TlsStep { Done, Again, Failed };
TlsStep stepTlsHandshake(ssl_st* ssl);
// Says goodbye (without waiting for the answer) and frees ssl; nullptr is
// nothing.
void endTls(ssl_st* ssl);

// While it lives, a write to a closed connection inside OpenSSL (which,
// unlike the plain path, cannot pass MSG_NOSIGNAL) yields EPIPE instead of
// a SIGPIPE that would end the server. Only for this thread and this
// moment, so no program that a handler starts inherits a changed signal.
class NoSigpipe {
public:
    NoSigpipe();
    ~NoSigpipe();
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
    sigset_t old_;
};

} // namespace webapi

#endif
