/*
 * Carries one request from the module's table to its reply: dispatch finds the row, runs the
 * handler and packs the result into a DispatchOutcome, which writeReply then prints. A refusal has
 * a nonzero framework code and no response; a handler's reply has code 0 and owns its response.
 */
#include "webapi_dispatch.h"

#include "webapi_module.h"

#include <exception>

namespace webapi {

DispatchOutcome frameworkRefusal(FrameworkCode code, const std::string& message)
{
    DispatchOutcome outcome;
    outcome.frameworkCode = code;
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
                                                   std::to_string(request.version) + " of API \"" + request.api +
                                                   "\"");

    ORVA::APIRequest apiRequest(request.params);
    // On the heap, so that the outcome can take it over without copying the tree. If the handler
    // throws, whatever it had set is dropped with it.
    auto apiResponse = std::make_unique<ORVA::APIResponse>();
    try {
        row->handler(&apiRequest, apiResponse.get());
    } catch (const std::exception& e) {
        return frameworkRefusal(kHandlerFailed, std::string("the handler threw: ") + e.what());
    } catch (...) {
        return frameworkRefusal(kHandlerFailed, "the handler threw an exception");
    }
    if (!apiResponse->IsSet())
        return frameworkRefusal(kHandlerFailed, "the handler set no reply");

    DispatchOutcome outcome;
    // Both flags are read before the move below, which leaves apiResponse null.
    outcome.success = !apiResponse->IsError();
    outcome.errorCode = apiResponse->GetErrorCode();
    outcome.response = std::move(apiResponse);
    return outcome;
}

void writeReply(const DispatchOutcome& outcome, ReplyWriter& out)
{
    // The refusal's message is not written, only its code.
    if (outcome.response == nullptr)
        out.append(frameworkErrorReply(static_cast<FrameworkCode>(outcome.frameworkCode)));
    else if (outcome.success)
        writeSuccessReply(outcome.response->GetBody(), out);
    else
        writeErrorReply(outcome.errorCode, outcome.response->GetBody(), out);
    out.append('\n');
}

} // namespace webapi
