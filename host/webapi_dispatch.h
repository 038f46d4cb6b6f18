// One request through the module's table: find the row, run its handler,
// turn what it set into the reply JSON.
#ifndef ORVA_HOST_WEBAPI_DISPATCH_H
#define ORVA_HOST_WEBAPI_DISPATCH_H

#include "api/api_table.h"
#include "webapi_reply.h"

#include <json/json.h>

#include <memory>
#include <string>

namespace webapi {

struct ApiRequest {
    std::string api;
    int version = 0;
    std::string method;
    Json::Value params{Json::objectValue};
};

struct DispatchOutcome {
    // 0 when the handler's reply stands; else the framework's code.
    int frameworkCode = 0;
    bool success = false;
    int errorCode = 0;
    // What the handler set, written out from here as it is: no copy of its
    // tree. Null for a framework refusal.
    std::unique_ptr<ORVA::APIResponse> response;
    // Why the framework refused, for standard error; empty otherwise.
    std::string message;
};

// A framework refusal that reaches no handler.
DispatchOutcome frameworkRefusal(FrameworkCode code, const std::string& message);

// Runs the handler of the matching row. The handler never throws by
// contract; should it, the exception ends here as kHandlerFailed.
DispatchOutcome dispatch(const API_TABLE_ROW* table, const ApiRequest& request);

// The reply JSON of the outcome, one line with its line end.
void writeReply(const DispatchOutcome& outcome, ReplyWriter& out);

} // namespace webapi

#endif
