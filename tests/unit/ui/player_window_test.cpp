/*
 * Drives HandlePlayerWindowMessage with a fake AppWindow that logs each Show, Raise and fullscreen
 * call as a string, then compares that log and the flags in PlayerWindowState. The state holds
 * isFullscreen, contentShown and the window pointer, in that order. The handler updates the flags
 * and calls into the window the state points to.
 */
#include "ui/player_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what the player asks of its window.
class RecordingWindow : public AppWindow {
public:
    std::vector<std::string> calls;
    void* NativeParent() const override { return nullptr; }
    WindowGeometry ClientSize() const override { return {}; }
    WindowGeometry Frame() const override { return {}; }
    bool IsMinimized() const override { return false; }
    bool IsMaximized() const override { return false; }
    bool IsFullscreen() const override { return false; }
    void Show() override { calls.push_back("show"); }
    void Raise() override { calls.push_back("raise"); }
    // Records which monitor was asked for and reports success, so the handler treats fullscreen as
    // entered.
    bool EnterFullscreen(bool nearest) override {
        calls.push_back(nearest ? "fullscreen-nearest" : "fullscreen-primary");
        return true;
    }
    // Logs restore or fresh together with the requested size, for example fresh 1280x720.
    void LeaveFullscreen(bool restore, int width, int height) override {
        calls.push_back((restore ? "restore " : "fresh ") + std::to_string(width) + "x" +
                        std::to_string(height));
    }
    void Destroy() override {}
};

TEST(PlayerWindow, FullscreenGoesToTheNearestMonitorAndBackToAFreshWindow) {
    RecordingWindow window;
    // Starts windowed, with the content already shown.
    PlayerWindowState state{false, true, &window};
    HandlePlayerWindowMessage(u"toggleFullscreen", state);
    EXPECT_TRUE(state.isFullscreen);
    // The quoted JSON string form also toggles, which takes the window back out of fullscreen.
    HandlePlayerWindowMessage(u"\"toggleFullscreen\"", state);
    EXPECT_FALSE(state.isFullscreen);
    // Entering asks for the monitor nearest the window. Leaving asks for a fresh 1280 by 720
    // window, not a restore of the old frame.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"fullscreen-nearest", "fresh 1280x720"}));
}

TEST(PlayerWindow, PageLoadedShowsOnlyBeforeTheReveal) {
    RecordingWindow window;
    PlayerWindowState state{false, false, &window};
    // Message words are case-sensitive, so PageLoaded is ignored.
    HandlePlayerWindowMessage(u"PageLoaded", state);
    EXPECT_TRUE(window.calls.empty());
    HandlePlayerWindowMessage(u"pageLoaded", state);
    // The second pageLoaded does not show the window again, so show is logged once.
    HandlePlayerWindowMessage(u"pageLoaded", state);
    EXPECT_TRUE(state.contentShown);
    EXPECT_EQ(window.calls, std::vector<std::string>{"show"});

    // A default-built state has no window, and the toggle then leaves isFullscreen false instead
    // of flipping it.
    PlayerWindowState noWindow;
    HandlePlayerWindowMessage(u"toggleFullscreen", noWindow);
    EXPECT_FALSE(noWindow.isFullscreen);
}

// WrapPageScript runs the code once the DOM is parsed: directly if readyState is past loading,
// otherwise from DOMContentLoaded.
TEST(PlayerWindow, PageScriptRunsOncePerParsedDocument) {
    EXPECT_EQ(WrapPageScript(u"go();"),
              u"(function(){function run(){go();}if(document.readyState==='loading')"
              u"{document.addEventListener('DOMContentLoaded',run);}else{run();}})();");
}

}  // namespace
