// webapi call: one request from the command line, its reply on standard output.
#include "webapi_args.h"
#include "webapi_commands.h"
#include "webapi_dispatch.h"
#include "webapi_log.h"
#include "webapi_module.h"

#include <cstdio>

namespace webapi {

// The handler's reply after it was printed. Freeing a tree of 100,000
// leases takes about as long as printing it, and the process ends right
// after: the system takes the memory back at once. Held here, it stays
// reachable, so that the leak checker of the sanitizer build does not count
// it; outside the anonymous namespace, so that the store is not optimized away.
ORVA::APIResponse* gPrintedResponse = nullptr;

namespace {

int printOutcome(DispatchOutcome outcome)
{
    if (!outcome.message.empty())
        logLine("webapi call: " + outcome.message);
    ReplyWriter out(stdout);
    writeReply(outcome, out);
    gPrintedResponse = outcome.response.release();
    if (!out.finish() || fflush(stdout) != 0) {
        logLine("webapi call: cannot write the reply");
        return kExitRefused;
    }
    if (outcome.frameworkCode != 0)
        return kExitRefused;
    return outcome.success ? kExitSuccess : kExitErrorReply;
}

int refuse(FrameworkCode code, const std::string& message)
{
    return printOutcome(frameworkRefusal(code, message));
}

} // namespace

int runCall(const std::vector<std::string>& args)
{
    CallArgs callArgs;
    std::string error;
    if (!parseCallArgs(args, callArgs, error)) {
        fputs(kCallUsage, stderr);
        return refuse(kMalformedRequest, error);
    }
    if (callArgs.help) {
        fputs(kCallUsage, stdout);
        return kExitSuccess;
    }

    ApiRequest request;
    request.api = callArgs.api;
    request.method = callArgs.method;
    if (!parseVersion(callArgs.version, request.version))
        return refuse(kMalformedRequest, "VERSION \"" + printable(callArgs.version) + "\" is not an integer");
    Json::Value params;
    if (!parseJson(callArgs.params, params, error))
        return refuse(kParamsNotObject, "PARAMS is not JSON: " + error);
    if (!params.isObject())
        return refuse(kParamsNotObject, "PARAMS is not a JSON object");
    request.params = params;

    installSyslogEcho();
    LoadedModule module;
    const std::string path = callArgs.modulePath.empty() ? defaultModulePath() : callArgs.modulePath;
    if (!loadModule(path, module, error))
        return refuse(kModuleNotLoaded, error);
    return printOutcome(dispatch(module.table, request));
}

} // namespace webapi
