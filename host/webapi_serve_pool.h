// The workers of `webapi serve`: threads that serve a connection while it
// has a request to serve, up to a fixed number, started only when none is
// free. Connections that wait for their client wait in the server's poller,
// not here (webapi_serve_server.h).
#ifndef ORVA_HOST_WEBAPI_SERVE_POOL_H
#define ORVA_HOST_WEBAPI_SERVE_POOL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace webapi {

class ConnectionPool {
public:
    ConnectionPool(size_t maxWorkers, size_t maxQueued);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Queues fn for the next free worker; false when maxQueued jobs wait
    // already (or the pool stops), and fn is not taken.
    bool tryEnqueue(std::function<void()> fn);
    // Runs what is queued and joins the workers. The server shuts the
    // connections down first, so that no worker waits for a client.
    void shutdown();

private:
    void work();

    const size_t maxWorkers_;
    const size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

} // namespace webapi

#endif
