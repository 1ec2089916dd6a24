#pragma once
// Runs work on the user-interface thread from any thread.

#include <functional>

// Marks the calling thread as the UI thread (start-up does this before any window exists).
void RecordUiThread();
bool IsUiThread();

// Runs work on the UI thread and waits for it up to timeoutMs. Returns true when it ran in
// time. On the UI thread itself it runs at once. After a time-out the work may still run later.
bool RunOnUiThreadAndWait(std::function<void()> work, int timeoutMs);

// Dispatches the UI events that are pending now (a bounded number), without waiting.
void DrainUiEvents();
