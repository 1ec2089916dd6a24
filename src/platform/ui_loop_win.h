#pragma once
// What the Windows UI loop and the cross-thread calls share.

#include <windows.h>

// The UI thread's id (the process's main thread).
DWORD UiThreadWin();

// Runs work that another thread posted to the UI thread's queue; false for any other message.
bool HandleUiThreadMessage(const MSG& message);
