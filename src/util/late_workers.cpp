/*
 * Holds abandoned worker threads in one process-wide list guarded by a mutex. Each call first
 * joins and drops the workers whose flag is set, then appends the new one.
 */
#include "util/late_workers.h"

#include <mutex>
#include <utility>
#include <vector>

#include "util/trace.h"

namespace {

class WorkerKeeper {
public:
    void Keep(std::thread& worker, std::shared_ptr<const std::atomic<bool>> finished) {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->finished->load(std::memory_order_acquire)) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        // Growing the vector first means a failed allocation throws while the caller still owns
        // the thread, so KeepLateWorker can detach it; the push_back then cannot reallocate.
        workers_.reserve(workers_.size() + 1);
        workers_.push_back({std::move(worker), std::move(finished)});
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<const std::atomic<bool>> finished;
    };
    std::mutex lock_;
    std::vector<Worker> workers_;
};

WorkerKeeper& Keeper() {
    static WorkerKeeper* const keeper = new WorkerKeeper;
    return *keeper;
}

}  // namespace

void KeepLateWorker(std::thread& worker, std::shared_ptr<const std::atomic<bool>> finished) {
    try {
        Keeper().Keep(worker, std::move(finished));
    } catch (...) {
        TraceCurrentException("keep late worker");
        if (worker.joinable()) worker.detach();
    }
}
