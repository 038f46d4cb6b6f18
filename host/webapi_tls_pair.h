// The certificate and key of `webapi serve`'s HTTPS: the pair the root keeps
// for itself (made at the first start, made again when it no longer names
// the listen address), and the key file's own checks. OpenSSL only: no
// part of the server, so that it is tested on its own.
#ifndef ORVA_HOST_WEBAPI_TLS_PAIR_H
#define ORVA_HOST_WEBAPI_TLS_PAIR_H

#include <string>
#include <vector>

namespace webapi {

constexpr const char* kTlsCertPath = "/etc/orva/webapi-tls.crt";
constexpr const char* kTlsKeyPath = "/etc/orva/webapi-tls.key";

// The names, as "IP:ADDRESS" or "DNS:NAME", that the self-made certificate
// carries for a listen address: the address itself; for 0.0.0.0 every
// IPv4 address of the machine's interfaces, for :: every IPv4 and IPv6 one
// (a socket on :: takes both), and then the host name
// (webapi_tls_address.cpp).
std::vector<std::string> certificateNames(const std::string& listen);

// True when the PEM certificate in certFile carries every one of names
// among its subject alternative names.
bool certificateNamesAll(const std::string& certFile, const std::vector<std::string>& names);

// The root's own pair for listen: made when missing or when its
// certificate no longer names every one of certificateNames(listen)
// (remade then true). False with a message when it cannot be made, or when
// its key may be read by others.
bool rootPair(const std::string& listen, std::string& certFile, std::string& keyFile, bool& remade,
              std::string& error);

// Makes a self-signed P-256 certificate for names (certificateNames) and
// its key; writes the key with mode 0600 and the certificate 0644, each
// replaced whole, the key first.
bool makeSelfSignedPair(const std::vector<std::string>& names, const std::string& certFile,
                        const std::string& keyFile, std::string& error);

// The key file's text, read from the very file whose mode was checked: a
// key that anyone but its owner may read or write is refused with a
// message that says what to do.
bool readPrivateKeyFile(const std::string& keyFile, std::string& pem, std::string& error);

// OpenSSL's first queued error after what, and the queue cleared.
std::string opensslError(const std::string& what);

} // namespace webapi

#endif
