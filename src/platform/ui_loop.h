#pragma once
// The application's UI loop, shaped like a message loop: events are dispatched one at a time,
// and a quit request carries an exit code that the loop running at that moment reports. A
// nested loop that sees the quit can post it again so that the outer loop ends too.

enum class UiPumpOutcome { kDispatched, kQuit };

struct UiPumpResult {
    UiPumpOutcome outcome = UiPumpOutcome::kDispatched;
    int exitCode = 0;
};

// Waits for the next event and dispatches it; reports (and consumes) a pending quit instead.
UiPumpResult PumpUiOnce();

// Asks the loop to end with the exit code (any thread). The first pending quit wins until a
// loop consumed it.
void PostUiQuit(int exitCode);

// Runs until a quit is posted; returns its exit code.
int RunUiLoop();
