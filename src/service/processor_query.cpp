/*
 * Runs a caller-supplied query on a worker thread and polls every 10 ms until it reports done or
 * the time-out passes. The worker writes its text, whether it threw and when it finished into the
 * state under the mutex, then sets done with release ordering. The waiter reads those fields only
 * after an acquire load of done. Both sides hold the state by shared_ptr, so a worker that
 * finishes after the caller has returned still writes into live memory.
 */
#include "service/processor_query.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "util/late_workers.h"
#include "util/trace.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the waiting thread and the worker; freed by whichever releases it last.
struct QueryState {
    std::mutex lock;
    std::u16string text;
    bool failed = false;
    // Checked against the deadline at the end, so a query that finished late counts as failed even
    // if the loop saw done.
    Clock::time_point completedAt{};
    std::atomic<bool> done{false};
};

constexpr std::chrono::milliseconds kPollInterval{10};

}  // namespace

namespace System {

ProcessorQueryResult QueryProcessorIdWithTimeout(std::chrono::milliseconds timeout,
                                                 std::function<std::u16string()> query) {
    ProcessorQueryResult failed;
    failed.failed = true;
    // An empty std::function would throw bad_function_call on the worker, so it is refused here.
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
        // The aliasing shared_ptr points at done but shares ownership of the whole state.
        KeepLateWorker(worker, std::shared_ptr<const std::atomic<bool>>(state, &state->done));
    } catch (...) {
        TraceCurrentException("start processor query");
        return failed;
    }

    const Clock::time_point deadline = start + timeout;
    while (!state->done.load(std::memory_order_acquire)) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return failed;
        // Never sleeps past the deadline: with 4 ms left, it sleeps 4 ms, not 10.
        std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, deadline - now));
    }

    std::lock_guard<std::mutex> guard(state->lock);
    if (state->failed || state->completedAt > deadline) return failed;
    ProcessorQueryResult result;
    result.text = state->text;
    return result;
}

}  // namespace System
