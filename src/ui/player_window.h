#pragma once
// The player window: shows the content that the scheme link named, under the navigation
// policy, with printing and fullscreen.

#include <memory>
#include <string>

#include "base/build_profile.h"
#include "base/session_state.h"
#include "platform/app_window.h"
#include "ui/browser_windows.h"
#include "ui/window_documents.h"

struct PlayerWindowState {
    bool isFullscreen = false;
    bool contentShown = false;  // revealed after the content was dispatched
    AppWindow* window = nullptr;
};

class PlayerWindow {
public:
    PlayerWindow(BrowserWindows& windows, SessionState& session, const BuildProfile& build);
    // The window goes first, while everything its going-away event touches is still there.
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    // Creates the visible 1280 x 720 player window (black, with the waiting line) before the
    // link is resolved. Null when no window could be created.
    AppWindow* CreateAppWindow();

    // Creates the browser host in the window and dispatches the session's content. False when
    // the window is null or the host could not be initialised (reported to the user then).
    bool CreateHost(AppWindow* window);

    void OnMessage(const std::u16string& message);
    const PlayerWindowState& State() const { return state_; }

private:
    void OnNavigationStarting(const std::u16string& uri, bool& cancel);
    void Reveal();
    void NavigateToContent();
    void OnReady(bool ok);

    BrowserWindows& windows_;
    SessionState& session_;
    const BuildProfile& build_;
    std::unique_ptr<AppWindow> window_;
    PlayerWindowState state_;
};

void HandlePlayerWindowMessage(const std::u16string& message, PlayerWindowState& state);
