// The named tokens of `webapi serve`: the first one, of the token file
// (webapi_token.h), named "admin" with the full scope, and those that
// `webapi token add` makes, each kept only as the SHA-256 digest of its
// secret in a file of its own:
//
//   <root>/etc/orva/webapi-tokens (mode 0600), one line a token:
//   NAME full|read-only SHA256-HEX
//
// A read-only token may call every get, list, check and the other queries
// (webapi_session_routes.h), and read /metrics,
// the document and the session routes; it is refused every other call.
// A running server reads the file again whenever it changed, so that a
// revoked token, and every session opened with it, stops at once.
#ifndef ORVA_HOST_WEBAPI_TOKEN_STORE_H
#define ORVA_HOST_WEBAPI_TOKEN_STORE_H

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace webapi {

constexpr const char* kTokensPath = "/etc/orva/webapi-tokens";

struct TokenEntry {
    std::string name;
    bool readOnly = false;
    std::string digest; // SHA-256 of the secret, 64 hex digits
};

// 1 to 32 of a-z, 0-9, '.', '_', '-', beginning with a letter or digit;
// not "admin" (the token file's) nor "local" (`webapi call`'s).
bool isTokenName(const std::string& name);

// The SHA-256 of a secret as 64 lowercase hex digits.
std::string tokenDigest(const std::string& secret);

// Reads the file at realPath (a missing file holds no tokens). Refuses one
// that others may write or that is not this user's, and a malformed line.
bool readTokenEntries(const std::string& realPath, std::vector<TokenEntry>& out, std::string& error);
// Replaces the file whole, mode 0600.
bool writeTokenEntries(const std::string& realPath, const std::vector<TokenEntry>& entries, std::string& error);

class TokenStore {
public:
    // The first token and the file of the others; false when that file
    // cannot be read.
    bool load(std::string firstToken, std::string tokensPath, std::string& error);

    // Who a secret belongs to; false when it is no token's. Every stored
    // digest is compared, in time that does not depend on which matched.
    bool find(const std::string& secret, TokenEntry& who);
    // Whether the token of this name and digest still exists (a session's
    // token); the first token's digest is that of its secret too.
    bool isCurrent(const std::string& name, const std::string& digest);

private:
    // Reads the file again when it is not what was read last; a file that
    // cannot be read then leaves no named token (the first one stays).
    void reloadIfChanged();

    std::mutex mutex_;
    std::string first_;
    std::string firstDigest_;
    std::string path_;
    std::vector<TokenEntry> entries_;
    // What identifies the file as last read: inode, size, change time.
    ino_t inode_ = 0;
    off_t size_ = -1;
    long long changed_ = -1;
};

} // namespace webapi

#endif
