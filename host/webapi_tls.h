// HTTPS for `webapi serve` beyond loopback: the token and the session cookie
// must not cross a network in clear. The certificate and key come from the
// command line, or a self-signed pair is made at the first start and kept
// under the root.
#ifndef ORVA_HOST_WEBAPI_TLS_H
#define ORVA_HOST_WEBAPI_TLS_H

#include "webapi_args.h"

#include <httplib.h>

#include <memory>
#include <string>

namespace webapi {

constexpr const char* kTlsCertPath = "/etc/orva/webapi-tls.crt";
constexpr const char* kTlsKeyPath = "/etc/orva/webapi-tls.key";

// 127.0.0.0/8, ::1 and "localhost".
bool isLoopback(const std::string& address);

// True when the server for args speaks HTTPS.
bool needsTls(const ServeArgs& args);

// Plain HTTP on loopback; HTTPS with args' pair or the root's own pair
// (made when missing) elsewhere. nullptr with a message when the pair
// cannot be had or OpenSSL refuses it. certPath says which certificate.
std::unique_ptr<httplib::Server> makeServer(const ServeArgs& args, std::string& certPath, std::string& error);

// Makes a self-signed certificate for name (an address or a host name) and
// its key; writes the key with mode 0600 and the certificate 0644, each
// replaced whole.
bool makeSelfSignedPair(const std::string& name, const std::string& certFile, const std::string& keyFile,
                        std::string& error);

} // namespace webapi

#endif
