// The one way a step of a call reports that the call must end: the error reply
// that the handler then sets, its code and its body. Every step yields
// std::optional<ErrorReply> (nullopt: go on), and only the handler's edge
// turns it into the reply.
#ifndef ORVA_UTIL_ERROR_REPLY_H
#define ORVA_UTIL_ERROR_REPLY_H

#include <json/json.h>

#include <optional>
#include <string>

namespace orva {

constexpr int kCodeBadRequest = 4302;
constexpr int kCodeOperationFailed = 4300;

struct ErrorReply {
    int code;
    Json::Value body;
    // The request member that the refusal's text names ("ifname",
    // "subnetData[1].gateway"), set where the refusal is made; "" when the
    // text names none. Dry runs report it; it is not part of the reply.
    std::string path = std::string();
};

// nullopt when the step succeeded; otherwise the reply that ends the call.
using Outcome = std::optional<ErrorReply>;

// {"desc": text}
Json::Value descBody(const std::string& text);

// A refusal of the request: "desc" desc, with logText logged first (desc
// itself when logText is null, nothing when it is "").
ErrorReply badRequest(const std::string& desc, const char* logText = nullptr);
// A failed operation: 4300 with "desc" desc; logs nothing (the step that
// failed has logged what it knows).
ErrorReply operationFailed(const std::string& desc);

} // namespace orva

#endif
