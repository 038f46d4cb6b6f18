// webapi: the stand-in of the appliance's web-API framework. It loads the
// module, dispatches requests through its API table and prints or sends the
// replies.
#include "webapi_args.h"
#include "webapi_commands.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const char* command = argc > 1 ? argv[1] : "";
    const std::vector<std::string> rest(argv + (argc > 1 ? 2 : 1), argv + argc);
    if (strcmp(command, "call") == 0)
        return webapi::runCall(rest);
    if (strcmp(command, "serve") == 0)
        return webapi::runServePart(rest);
    if (strcmp(command, "token") == 0)
        return webapi::runTokenPart(rest);
    FILE* out = strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0 ? stdout : stderr;
    fputs(webapi::kCallUsage, out);
    fputs(webapi::kServeUsage, out);
    fputs(webapi::kTokenUsage, out);
    return out == stdout ? webapi::kExitSuccess : webapi::kExitRefused;
}
