// The reply JSON that `webapi call` prints and `webapi serve` sends, and the
// framework's own error codes. Handler codes are 4000 and above; the
// framework's stay below 4000 so that a caller can tell who refused.
#ifndef ORVA_HOST_WEBAPI_REPLY_H
#define ORVA_HOST_WEBAPI_REPLY_H

#include "webapi_reply_writer.h"

#include <json/json.h>

#include <string>

namespace webapi {

enum FrameworkCode {
    kNoSuchMethod = 101,     // no row for the API name, version and method
    kParamsNotObject = 102,  // PARAMS is not JSON, or not a JSON object
    kModuleNotLoaded = 103,  // the module cannot be loaded or has no table
    kMalformedRequest = 104, // bad arguments, a VERSION that is no integer, a body that is no request
    kHandlerFailed = 105,    // the handler threw or set no reply
    kUnauthorized = 106,     // serve: missing or wrong token
    kRequestTooLarge = 107,  // serve: body over the limit
    kNotPermitted = 108,     // serve: a read-only token's call that would change something
    kServerBusy = 109,       // serve: no connection, worker or file descriptor to spare now; try again
};

// {"success": true, "data": BODY}
void writeSuccessReply(const Json::Value& body, ReplyWriter& out);
// {"success": false, "error": {"code": CODE, "body": BODY}}
void writeErrorReply(int code, const Json::Value& body, ReplyWriter& out);
// The same as a text, for the host's own small refusals.
std::string errorReply(int code, const Json::Value& body);
// {"success": false, "error": {"code": CODE}}
std::string frameworkErrorReply(FrameworkCode code);

// Strict parse of a whole text: one JSON value and nothing after it.
bool parseJson(const std::string& text, Json::Value& out, std::string& error);

} // namespace webapi

#endif
