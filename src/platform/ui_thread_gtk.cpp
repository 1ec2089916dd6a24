/*
 * Hands work to GLib's default main context from other threads and waits a bounded time for it. A
 * shared PendingWork holds the function, a mutex, a condition and a done flag. A heap-allocated
 * shared_ptr copy travels as the source's data, so the block outlives a caller that has already
 * timed out. FreePending deletes that copy when GLib drops the source.
 */
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/ui_thread.h"
#include "util/trace.h"

namespace {

struct PendingWork {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

gboolean RunPending(gpointer data) {
    auto* holder = static_cast<std::shared_ptr<PendingWork>*>(data);
    auto pending = *holder;
    // Work marshalled from another thread must not unwind through the UI loop.
    Guarded("work on the UI thread", [&] { pending->work(); });
    {
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->done = true;
    }
    pending->finished.notify_all();
    // Removing the source makes the work run exactly once.
    return G_SOURCE_REMOVE;
}

void FreePending(gpointer data) {
    delete static_cast<std::shared_ptr<PendingWork>*>(data);
}

}  // namespace

bool RunOnUiThreadAndWait(std::function<void()> work, int timeoutMs) {
    if (IsUiThread()) {
        work();
        return true;
    }
    auto pending = std::make_shared<PendingWork>();
    pending->work = std::move(work);
    // High priority puts the work ahead of default-priority events that are already waiting.
    g_main_context_invoke_full(nullptr, G_PRIORITY_HIGH, RunPending,
                               new std::shared_ptr<PendingWork>(pending), FreePending);
    std::unique_lock<std::mutex> lock(pending->mutex);
    // The predicate guards against spurious wake-ups; false means the time-out passed with done
    // still unset.
    return pending->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return pending->done; });
}

void DrainUiEvents() {
    // Bounded: a source that keeps re-arming itself must not hold start-up here.
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}
