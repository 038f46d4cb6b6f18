/*
 * Builds the error replies that end a call, pairing a fixed code with a desc body; only the
 * refusal path writes to syslog.
 */
#include "error_reply.h"

#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

Json::Value descBody(const std::string& text)
{
    Json::Value body(Json::objectValue);
    body["desc"] = text;
    return body;
}

ErrorReply badRequest(const std::string& desc, const char* logText)
{
    // The text goes in as an argument to "%s", so a percent sign in it is printed as it is.
    if (logText == nullptr)
        LOG_ERROR("%s", desc.c_str());
    else if (*logText != '\0')
        LOG_ERROR("%s", logText);
    return ErrorReply{kCodeBadRequest, descBody(desc)};
}

ErrorReply operationFailed(const std::string& desc)
{
    return ErrorReply{kCodeOperationFailed, descBody(desc)};
}

} // namespace orva
