// The UI loop on Windows: the thread's message queue. A quit asked for from any thread is kept
// until a loop takes it; the UI thread (the process's main thread) is woken by a null message.
// A WM_QUIT that a window procedure posted ends the loop with its code as well.

#include <windows.h>

#include <mutex>
#include <optional>

#include "platform/ui_loop.h"
#include "platform/ui_loop_win.h"

namespace {

std::mutex g_quitMutex;
std::optional<int> g_pendingQuit;

// Static initialisation runs on the main thread, which is the one UI thread of the program.
const DWORD g_uiThread = GetCurrentThreadId();

bool TakeQuit(int& exitCode) {
    std::lock_guard<std::mutex> lock(g_quitMutex);
    if (!g_pendingQuit) return false;
    exitCode = *g_pendingQuit;
    g_pendingQuit.reset();
    return true;
}

}  // namespace

DWORD UiThreadWin() {
    return g_uiThread;
}

UiPumpResult PumpUiOnce() {
    int exitCode = 0;
    if (TakeQuit(exitCode)) return {UiPumpOutcome::kQuit, exitCode};
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return {UiPumpOutcome::kQuit, static_cast<int>(message.wParam)};
    if (got > 0 && !HandleUiThreadMessage(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (TakeQuit(exitCode)) return {UiPumpOutcome::kQuit, exitCode};
    return {};
}

void PostUiQuit(int exitCode) {
    {
        std::lock_guard<std::mutex> lock(g_quitMutex);
        if (!g_pendingQuit) g_pendingQuit = exitCode;
    }
    // A loop blocked in GetMessageW must wake up to see the quit.
    PostThreadMessageW(g_uiThread, WM_NULL, 0, 0);
}

int RunUiLoop() {
    for (;;) {
        const UiPumpResult result = PumpUiOnce();
        if (result.outcome == UiPumpOutcome::kQuit) return result.exitCode;
    }
}
