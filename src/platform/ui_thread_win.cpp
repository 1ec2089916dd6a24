// Work handed to the UI thread from another thread: a private thread message carries it, the
// UI loop runs it, and the caller waits for it a bounded time.

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/ui_loop_win.h"
#include "platform/ui_thread.h"
#include "util/trace.h"

namespace {

constexpr UINT kRunWorkMessage = WM_APP + 0x2f1;

struct PendingWork {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

void Run(std::shared_ptr<PendingWork> pending) {
    try {
        pending->work();
    } catch (...) {
        TraceCurrentException("work on the UI thread");
        // Work marshalled from another thread must not unwind through the message loop.
    }
    {
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->done = true;
    }
    pending->finished.notify_all();
}

}  // namespace

bool HandleUiThreadMessage(const MSG& message) {
    if (message.hwnd != nullptr || message.message != kRunWorkMessage) return false;
    std::unique_ptr<std::shared_ptr<PendingWork>> holder(
        reinterpret_cast<std::shared_ptr<PendingWork>*>(message.lParam));
    if (holder) Run(*holder);
    return true;
}

bool RunOnUiThreadAndWait(std::function<void()> work, int timeoutMs) {
    if (IsUiThread()) {
        work();
        return true;
    }
    auto pending = std::make_shared<PendingWork>();
    pending->work = std::move(work);
    auto* holder = new std::shared_ptr<PendingWork>(pending);
    if (!PostThreadMessageW(UiThreadWin(), kRunWorkMessage, 0, reinterpret_cast<LPARAM>(holder))) {
        delete holder;
        return false;
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    return pending->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return pending->done; });
}

void DrainUiEvents() {
    // Bounded: a window that keeps posting to itself must not hold start-up here.
    MSG message{};
    for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (message.message == WM_QUIT) {
            // Kept for the loop that runs next.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (HandleUiThreadMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
