#pragma once
// Checks, before any window opens, that the browser engine the windows need can run here, and
// tells the user what to install when it cannot.

#include <string>

struct BrowserRuntimeStatus {
    bool available = false;
    std::string version;  // e.g. "2.50.6"; empty when unknown
    std::string problem;  // what is missing, for the box; empty when available
    // The component's name and how to get it, as the target's users know them.
    std::string component = "WebKitGTK 4.1";
    std::string installHint =
        "Please install it, for example: sudo apt install libwebkit2gtk-4.1-0";
    // The adapter has already told the user why the runtime is unavailable (for example after
    // offering to install it), so no further box is shown.
    bool userInformed = false;
};

// Platform adapter: on Linux the linked WebKitGTK version and whether its web process helper
// exists and is executable; on Windows a private or installed WebView2 runtime, offering to
// install one when there is none.
BrowserRuntimeStatus QueryBrowserRuntime();

// The box shown when the runtime is unavailable (English, then Arabic, then what to install).
std::u16string RuntimeMissingCaption();
std::u16string RuntimeMissingText(const BrowserRuntimeStatus& status);

// True when a runtime is available; otherwise shows the box and returns false (the program
// then ends with exit code 1).
bool EnsureWebViewRuntime();
