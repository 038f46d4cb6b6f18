// The workers of `webapi serve`: one thread per connection being served, up
// to a fixed number, started only when none is free. httplib's own pool has
// a handful of threads, so that as many slow clients left no worker for
// anybody else.
#ifndef ORVA_HOST_WEBAPI_SERVE_POOL_H
#define ORVA_HOST_WEBAPI_SERVE_POOL_H

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace webapi {

class ConnectionPool : public httplib::TaskQueue {
public:
    explicit ConnectionPool(size_t maxWorkers);
    ~ConnectionPool() override;

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued and joins the workers. The server shuts the
    // connections down first, so that no worker waits for a client.
    void shutdown() override;

private:
    void work();

    const size_t maxWorkers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

} // namespace webapi

#endif
