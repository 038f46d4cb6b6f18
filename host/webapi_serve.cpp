// webapi serve: the same calls as `webapi call`, over HTTP (webapi_http.cpp
// has the requests); here the start, the listening socket and the stop.
#include "webapi_args.h"
#include "webapi_commands.h"
#include "webapi_http.h"
#include "webapi_log.h"
#include "webapi_module.h"
#include "webapi_serve_descriptors.h"
#include "webapi_serve_server.h"
#include "webapi_signals.h"
#include "webapi_tls.h"
#include "file_access.h"
#include "webapi_token.h"

#include <httplib.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <thread>

namespace webapi {

namespace {

// The listening socket must not leak into the programs the module starts
// (a dnsmasq holding it would keep the port); no SO_REUSEPORT, so that a
// second server on the same port fails instead of sharing it.
void listeningSocketOptions(socket_t sock)
{
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    fcntl(sock, F_SETFD, FD_CLOEXEC);
}

} // namespace

// The server changes the appliance's files: it runs only on a root of its
// own, never on the machine's real /etc.
bool checkRoot(std::string& error)
{
    const char* root = getenv("ORVA_ROOT");
    if (root == nullptr || *root == '\0') {
        error = "ORVA_ROOT is not set; webapi serve runs only on a root directory of its own";
        return false;
    }
    char real[PATH_MAX];
    if (realpath(root, real) == nullptr) {
        error = std::string("the root ") + root + " does not exist";
        return false;
    }
    if (std::string(real) == "/") {
        error = "ORVA_ROOT is /; webapi serve runs only on a root directory of its own";
        return false;
    }
    return true;
}

namespace {

int refuseToStart(const std::string& error)
{
    logLine("webapi serve: " + error);
    return kExitRefused;
}

// Every connection's thread would get a heap arena of its own from glibc
// (up to eight per CPU), each keeping the largest reply it ever built: 64
// connections of lease pages and metrics at 10,000 leases held 430 MiB.
// The handlers run one at a time, so that more arenas buy no speed.
void limitHeapArenas()
{
    mallopt(M_ARENA_MAX, 2);
}

} // namespace

int runServe(const std::vector<std::string>& args)
{
    limitHeapArenas();
    ServeArgs serveArgs;
    std::string error;
    if (!parseServeArgs(args, serveArgs, error)) {
        fputs(kServeUsage, stderr);
        return refuseToStart(error);
    }
    if (serveArgs.help) {
        fputs(kServeUsage, stdout);
        return kExitSuccess;
    }
    if (!checkRoot(error))
        return refuseToStart(error);

    installSyslogEcho();
    if (!raiseDescriptorLimit(error))
        return refuseToStart(error);
    ServeContext context;
    LoadedModule module;
    const std::string path = serveArgs.modulePath.empty() ? defaultModulePath() : serveArgs.modulePath;
    if (!loadModule(path, module, error))
        return refuseToStart(error);
    context.table = module.table;
    std::string tokenFile;
    std::string firstToken;
    if (!loadOrCreateToken(firstToken, tokenFile, error) ||
        !context.tokens.load(std::move(firstToken), olibc::rooted(kTokensPath), error))
        return refuseToStart(error);
    if (!installStopSignals(error))
        return refuseToStart(error);

    // Without a page the API is still served; a directory named on the
    // command line must be there.
    if (!context.files.load(serveArgs.webDir.empty() ? defaultWebDir() : serveArgs.webDir, error)) {
        if (!serveArgs.webDir.empty())
            return refuseToStart(error);
        logLine("webapi serve: no page: " + error);
    }
    context.sessions.setLifetime(std::chrono::seconds(serveArgs.sessionSeconds));
    context.names.set(serveArgs.listen, serveArgs.serverNames);
    ServeServer server;
    std::string certPath;
    if (!setUpTls(serveArgs, server, certPath, error))
        return refuseToStart(error);
    context.https = !certPath.empty();
    server.set_socket_options(listeningSocketOptions);
    installRoutes(server, context);

    int port = serveArgs.port;
    if (port == 0)
        port = server.bind_to_any_port(serveArgs.listen);
    else if (!server.bind_to_port(serveArgs.listen, port))
        port = -1;
    if (port < 0)
        return refuseToStart("cannot listen on " + serveArgs.listen + ":" + std::to_string(serveArgs.port));
    server.widenBacklog();
    if (context.https)
        logLine("webapi serve: HTTPS with the certificate " + certPath);
    logLine("webapi serve: token in " + tokenFile);
    const bool ipv6 = serveArgs.listen.find(':') != std::string::npos;
    printf("listening on %s%s%s:%d%s\n", ipv6 ? "[" : "", serveArgs.listen.c_str(), ipv6 ? "]" : "", port,
           context.https ? " (https)" : "");
    fflush(stdout);

    // A signal that comes before run() stops it as it starts.
    std::thread waiter = startStopWaiter([&server] { server.shutdown(); });
    const bool listened = server.run();
    wakeStopWaiter();
    waiter.join();
    if (stopSignalReceived()) {
        logLine("webapi serve: stopped");
        return kExitSuccess;
    }
    return refuseToStart(listened ? "the server stopped" : "the server failed");
}

} // namespace webapi
