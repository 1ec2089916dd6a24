#pragma once
// The player window: shows the content that the scheme link named, under the navigation
// policy, with printing and fullscreen.

#include <memory>
#include <string>

#include "platform/app_window.h"

struct PlayerWindowState {
    bool isFullscreen = false;
    bool contentShown = false;  // revealed after the content was dispatched
    AppWindow* window = nullptr;
};

// Creates the visible 1280 x 720 player window (black, with the waiting line) before the link
// is resolved. Null when no window could be created.
AppWindow* CreatePlayerAppWindow();

// Creates the browser host in the window and dispatches the profile's content. False when the
// window is null or the host could not be initialised (reported to the user then).
bool CreatePlayerWindow(AppWindow* window);

void OnPlayerMessage(const std::u16string& message);
void HandlePlayerWindowMessage(const std::u16string& message, PlayerWindowState& state);

// The state of this process's player window.
PlayerWindowState& GetPlayerWindowState();

// The wrapper that runs a direct page's script once per document, as soon as it is parsed.
std::u16string WrapPageScript(const std::u16string& script);
