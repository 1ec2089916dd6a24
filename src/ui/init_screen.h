#pragma once
// The init screen: the window that shows the tenant's portal when the program starts without
// a content link, with the floating navigation bar and printing.

#include <memory>
#include <string>

#include "base/build_profile.h"
#include "base/session_state.h"
#include "platform/key_commands.h"
#include "ui/browser_windows.h"

class InitScreen {
public:
    InitScreen(BrowserWindows& windows, SessionState& session, const BuildProfile& build);
    // The window goes first, while everything its going-away event touches is still there.
    ~InitScreen();
    InitScreen(const InitScreen&) = delete;
    InitScreen& operator=(const InitScreen&) = delete;

    // Creates the window and its browser host and opens the start address. False when the
    // window or the host could not be created (the host's failure has been reported to the user
    // then).
    bool Create();

    // Reacts to a web message of the init screen's pages (navigation bar, printing).
    void OnMessage(const std::u16string& message);

private:
    void ToggleFullscreen();
    void OnNavigationStarting(const std::u16string& uri);
    void OnNavigationCompleted();
    void OnReady(bool ok);
    bool OnKey(KeyCommand command);

    BrowserWindows& windows_;
    SessionState& session_;
    const BuildProfile& build_;
    std::unique_ptr<AppWindow> window_;
};
