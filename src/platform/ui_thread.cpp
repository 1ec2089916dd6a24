/*
 * Stores the UI thread's id in an atomic so that any thread can compare against it; before
 * RecordUiThread the stored id represents no thread, so IsUiThread is false everywhere.
 */
#include "platform/ui_thread.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<std::thread::id> g_uiThreadId{};

}  // namespace

void RecordUiThread() {
    g_uiThreadId.store(std::this_thread::get_id());
}

bool IsUiThread() {
    return g_uiThreadId.load() == std::this_thread::get_id();
}
