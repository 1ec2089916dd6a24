/*
 * Implements the UI loop on GLib's default main context. A quit posted from any thread is stored
 * under a mutex, and the first one is kept until a pump takes it. The context is then woken, so a
 * blocked iteration returns and PumpUiOnce sees the quit when it checks after the iteration.
 */
#include <glib.h>

#include <mutex>
#include <optional>

#include "platform/ui_loop.h"

namespace {

std::mutex g_quitMutex;
std::optional<int> g_pendingQuit;

bool TakeQuit(int& exitCode) {
    std::lock_guard<std::mutex> lock(g_quitMutex);
    if (!g_pendingQuit) return false;
    exitCode = *g_pendingQuit;
    g_pendingQuit.reset();
    return true;
}

}  // namespace

UiPumpResult PumpUiOnce() {
    int exitCode = 0;
    if (TakeQuit(exitCode)) return {UiPumpOutcome::kQuit, exitCode};
    // TRUE lets this block until a source is ready or PostUiQuit wakes the context.
    g_main_context_iteration(nullptr, TRUE);
    if (TakeQuit(exitCode)) return {UiPumpOutcome::kQuit, exitCode};
    return {};
}

void PostUiQuit(int exitCode) {
    {
        std::lock_guard<std::mutex> lock(g_quitMutex);
        if (!g_pendingQuit) g_pendingQuit = exitCode;
    }
    // A loop blocked in g_main_context_iteration must wake up to see the quit.
    g_main_context_wakeup(nullptr);
}

int RunUiLoop() {
    for (;;) {
        const UiPumpResult result = PumpUiOnce();
        if (result.outcome == UiPumpOutcome::kQuit) return result.exitCode;
    }
}
