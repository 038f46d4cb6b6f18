// The host's commands; each yields the process's exit status.
#ifndef ORVA_HOST_WEBAPI_COMMANDS_H
#define ORVA_HOST_WEBAPI_COMMANDS_H

#include <string>
#include <vector>

namespace webapi {

constexpr int kExitSuccess = 0;
constexpr int kExitErrorReply = 1;
constexpr int kExitRefused = 2;

int runCall(const std::vector<std::string>& args);
// In the serve part (libwebapi_serve.so) only.
int runServe(const std::vector<std::string>& args);
// Loads the serve part beside the executable and runs runServe there.
int runServePart(const std::vector<std::string>& args);
// `webapi token`, in the serve part (it needs OpenSSL's SHA-256).
int runToken(const std::vector<std::string>& args);
// Loads the serve part and runs runToken there.
int runTokenPart(const std::vector<std::string>& args);
// True when ORVA_ROOT names a root of its own (never /); else a message.
bool checkRoot(std::string& error);

} // namespace webapi

#endif
