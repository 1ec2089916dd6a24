#include "service/processor_query.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "util/trace.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the waiting thread and the worker; freed by whichever releases it last.
struct QueryState {
    std::mutex lock;
    std::u16string text;
    bool failed = false;
    Clock::time_point completedAt{};
    std::atomic<bool> done{false};
};

constexpr std::chrono::milliseconds kPollInterval{10};

// Workers are never detached: with MinGW-w64's thread library the end of a detached thread can
// race with the start of the next thread, which then runs without its argument and crashes.
// Each worker stays joinable here instead; finished ones are joined when the next one starts,
// and one still running when the process ends is left to the system (the keeper is never
// destroyed, so no joinable thread is ever destroyed either).
class WorkerKeeper {
public:
    // Takes the worker; throws (leaving it with the caller) only when it cannot be kept.
    void Keep(std::thread& worker, std::shared_ptr<QueryState> state) {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->second->done.load(std::memory_order_acquire)) {
                it->first.join();  // "done" is the worker's last step: this wait is short
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        workers_.reserve(workers_.size() + 1);
        workers_.emplace_back(std::move(worker), std::move(state));
    }

private:
    std::mutex lock_;
    std::vector<std::pair<std::thread, std::shared_ptr<QueryState>>> workers_;
};

WorkerKeeper& Workers() {
    static WorkerKeeper* const keeper = new WorkerKeeper;
    return *keeper;
}

}  // namespace

namespace System {

ProcessorQueryResult QueryProcessorIdWithTimeout(std::chrono::milliseconds timeout,
                                                 std::function<std::u16string()> query) {
    ProcessorQueryResult failed;
    failed.failed = true;
    if (!query) return failed;

    std::shared_ptr<QueryState> state;
    const Clock::time_point start = Clock::now();
    try {
        state = std::make_shared<QueryState>();
        std::thread worker([state, query = std::move(query)]() noexcept {
            std::u16string text;
            bool threw = false;
            try {
                text = query();
            } catch (...) {
                TraceCurrentException("processor query");
                threw = true;
            }
            {
                std::lock_guard<std::mutex> guard(state->lock);
                state->text = std::move(text);
                state->failed = threw;
                state->completedAt = Clock::now();
            }
            state->done.store(true, std::memory_order_release);
        });
        try {
            Workers().Keep(worker, state);
        } catch (...) {
            TraceCurrentException("keep processor query worker");
            worker.detach();  // cannot be kept: detaching is still better than ending the process
        }
    } catch (...) {
        TraceCurrentException("start processor query");
        return failed;
    }

    const Clock::time_point deadline = start + timeout;
    while (!state->done.load(std::memory_order_acquire)) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return failed;
        std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, deadline - now));
    }

    std::lock_guard<std::mutex> guard(state->lock);
    if (state->failed || state->completedAt > deadline) return failed;
    ProcessorQueryResult result;
    result.text = state->text;
    return result;
}

}  // namespace System
