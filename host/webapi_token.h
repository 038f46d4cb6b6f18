// The token that every request to `webapi serve` must carry. The first start
// writes a random one to a file that only its owner can read; later starts
// read it back.
#ifndef ORVA_HOST_WEBAPI_TOKEN_H
#define ORVA_HOST_WEBAPI_TOKEN_H

#include <string>

namespace webapi {

// The appliance path of the token file; it lies under the root like every
// other appliance file.
constexpr const char* kTokenPath = "/etc/orva/webapi.token";
// The name of the token of that file, in the access log and the session list.
constexpr const char* kFirstTokenName = "admin";

// Reads the token file, or creates it with a fresh token when it is missing.
// Refuses a file that others may read or that holds no well-formed token.
// realPath is the file as opened, for messages.
bool loadOrCreateToken(std::string& token, std::string& realPath, std::string& error);

// The secret of an "Authorization: Bearer SECRET" header; false for any
// other header (or none).
bool bearerSecret(const std::string& header, std::string& secret);

// 32 random bytes from /dev/urandom as 64 lowercase hex digits.
bool randomToken(std::string& token, std::string& error);
// bytes random bytes from /dev/urandom as lowercase hex digits.
bool randomHex(size_t bytes, std::string& out, std::string& error);

// The bytes as lowercase hex digits; whether text is length of them.
std::string lowerHex(const unsigned char* bytes, size_t size);
bool isLowerHex(const std::string& text, size_t length);

// a == b, in time that does not depend on where the texts differ (only
// their lengths, which are no secret, decide early).
bool equalInConstantTime(const std::string& a, const std::string& b);

} // namespace webapi

#endif
