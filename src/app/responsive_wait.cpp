#include "app/responsive_wait.h"

#include <atomic>
#include <thread>

#include "platform/ui_loop.h"
#include "platform/ui_thread.h"
#include "service/http_client.h"
#include "util/trace.h"

std::optional<int> RunWhileUiResponds(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&work, &done] {
        try {
            work();
        } catch (...) {
            TraceCurrentException("responsive wait work");
            // The work reports its failures as values; nothing may end the process from here.
        }
        done = true;
        // Wakes the UI loop, which may be waiting for its next event (not waited for).
        RunOnUiThreadAndWait([] {}, 0);
    });
    std::optional<int> quit;
    while (!done) {
        const UiPumpResult result = PumpUiOnce();
        if (result.outcome == UiPumpOutcome::kQuit && !quit) {
            quit = result.exitCode;
            CancelHttpRequests();
        }
    }
    worker.join();
    return quit;
}
