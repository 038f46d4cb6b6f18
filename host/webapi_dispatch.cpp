#include "webapi_dispatch.h"

#include "webapi_module.h"

#include <exception>

namespace webapi {

DispatchOutcome frameworkRefusal(FrameworkCode code, const std::string& message)
{
    DispatchOutcome outcome;
    outcome.frameworkCode = code;
    outcome.replyText = frameworkErrorReply(code);
    outcome.message = message;
    return outcome;
}

DispatchOutcome dispatch(const API_TABLE_ROW* table, const ApiRequest& request)
{
    if (!request.params.isObject())
        return frameworkRefusal(kParamsNotObject, "params are not a JSON object");
    const API_TABLE_ROW* row = findRow(table, request.api, request.version, request.method);
    if (row == nullptr)
        return frameworkRefusal(kNoSuchMethod, "no method \"" + request.method + "\" in version " +
                                                   std::to_string(request.version) + " of API \"" +
                                                   request.api + "\"");

    ORVA::APIRequest apiRequest(request.params);
    ORVA::APIResponse apiResponse;
    try {
        row->handler(&apiRequest, &apiResponse);
    } catch (const std::exception& e) {
        return frameworkRefusal(kHandlerFailed, std::string("the handler threw: ") + e.what());
    } catch (...) {
        return frameworkRefusal(kHandlerFailed, "the handler threw an exception");
    }
    if (!apiResponse.IsSet())
        return frameworkRefusal(kHandlerFailed, "the handler set no reply");

    DispatchOutcome outcome;
    outcome.body = apiResponse.GetBody();
    if (apiResponse.IsError()) {
        outcome.errorCode = apiResponse.GetErrorCode();
        outcome.replyText = errorReply(outcome.errorCode, outcome.body);
    } else {
        outcome.success = true;
        outcome.replyText = successReply(outcome.body);
    }
    return outcome;
}

} // namespace webapi
