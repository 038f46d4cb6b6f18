#include "webapi_serve_pool.h"

#include <system_error>

namespace webapi {

ConnectionPool::ConnectionPool(size_t maxWorkers, size_t maxQueued) : maxWorkers_(maxWorkers), maxQueued_(maxQueued)
{
}

ConnectionPool::~ConnectionPool()
{
    shutdown();
}

bool ConnectionPool::tryEnqueue(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || jobs_.size() >= maxQueued_)
            return false;
        jobs_.push_back(std::move(fn));
        // A queued job waits only when every worker is busy and no further
        // one may start.
        if (idle_ < jobs_.size() && workers_.size() < maxWorkers_) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // No thread to be had now: the job waits for a busy one.
            }
        }
    }
    wake_.notify_one();
    return true;
}

void ConnectionPool::shutdown()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (std::thread& t : workers)
        t.join();
}

void ConnectionPool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            --idle_;
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace webapi
