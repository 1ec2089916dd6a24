#include "ui/player_window.h"

#include "ui/web_messages.h"

// The player's own messages, apart from printing: pure reactions on the window state, kept
// apart from the wiring so that they can be tested without a browser.

namespace {

void TogglePlayerFullscreen(PlayerWindowState& state) {
    const bool wasFullscreen = state.isFullscreen;
    state.isFullscreen = !wasFullscreen;
    if (wasFullscreen)
        state.window->LeaveFullscreen(/*restorePlacement=*/false, 1280, 720);
    else
        state.window->EnterFullscreen(/*nearestMonitor=*/true);
}

}  // namespace

void HandlePlayerWindowMessage(const std::u16string& message, PlayerWindowState& state) {
    switch (ClassifyPlayerMessage(message)) {
        case PlayerCommand::kToggleFullscreen:
            if (state.window) TogglePlayerFullscreen(state);
            break;
        case PlayerCommand::kPageLoaded:
            if (state.window && !state.contentShown) {
                state.contentShown = true;
                state.window->Show();
            }
            break;
        case PlayerCommand::kPrint:
        case PlayerCommand::kNone:
            break;
    }
}
