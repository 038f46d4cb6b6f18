// The command lines of `webapi call` and `webapi serve`.
#ifndef ORVA_HOST_WEBAPI_ARGS_H
#define ORVA_HOST_WEBAPI_ARGS_H

#include <string>
#include <vector>

namespace webapi {

constexpr int kDefaultPort = 8480;
constexpr const char* kDefaultListen = "127.0.0.1";

struct CallArgs {
    std::string modulePath; // empty: the module beside the executable
    std::string api;
    std::string version; // checked by parseVersion
    std::string method;
    std::string params = "{}";
    bool help = false;
};

struct ServeArgs {
    std::string modulePath;
    std::string listen = kDefaultListen;
    int port = kDefaultPort; // 0: any free port
    std::string webDir;      // empty: web/ beside the executable
    std::string tlsCert;     // both empty: a pair of the root's own
    std::string tlsKey;
    int sessionSeconds = 12 * 60 * 60;
    // Names the Host header may give besides the listen address.
    std::vector<std::string> serverNames;
    bool help = false;
};

// webapi token add NAME [--read-only] | list | revoke NAME
struct TokenArgs {
    std::string command; // "add", "list" or "revoke"
    std::string name;
    bool readOnly = false;
    bool help = false;
};

// args are the words after the command name. False with a message on a bad
// command line.
bool parseCallArgs(const std::vector<std::string>& args, CallArgs& out, std::string& error);
bool parseServeArgs(const std::vector<std::string>& args, ServeArgs& out, std::string& error);
bool parseTokenArgs(const std::vector<std::string>& args, TokenArgs& out, std::string& error);

// A decimal 32-bit integer and nothing else.
bool parseVersion(const std::string& text, int& out);

extern const char* const kCallUsage;
extern const char* const kServeUsage;
extern const char* const kTokenUsage;

} // namespace webapi

#endif
