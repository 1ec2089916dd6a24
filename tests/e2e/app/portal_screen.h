#pragma once
// The demo portal in the 1024 x 768 init screen as the tests see it on screen: which page shows,
// whether a veil lies over it, and the floating navigation bar, pressed the way a student does.

#include <functional>
#include <optional>
#include <string>

#include "e2e/app/app_e2e_support.h"

namespace e2e {

// Screenshots until one shows what is expected (pages paint a moment after their requests);
// keeps the last screenshot under the path.
bool WaitForScreen(const Env& env, const std::string& path,
                   const std::function<bool(const std::string&)>& shows, milliseconds limit);

// A light strip of the portal's header, above its texts: the brand's dark blue, unless a veil
// lies over the page.
bool HeaderClear(const std::string& shot);

// The portal's pages whose menu link the page's own script underlines once it has run.
enum class PortalPage { Start, Home, Course };
// The page is the one shown, loaded (its script has run) and unveiled. A page being left looks
// the same as before until the next one paints, so a test waits for this after every
// navigation before it touches the page again.
bool PortalPageShown(const std::string& shot, PortalPage page);

// The floating navigation bar sits at 20, 20 of the page; under the pointer it unfolds and
// shows its buttons' labels. Centres of the unfolded buttons:
constexpr int kNavLeft = 20, kNavY = 43;
constexpr int kNavHomeX = 98, kNavBackX = 202, kNavReloadX = 307, kNavFullscreenX = 418;
// The folded bar's size; the unfolded bar's width, and where its Fullscreen button's sign and
// label are when the bar starts at kNavLeft.
constexpr int kFoldedBarWidth = 194, kFoldedBarHeight = 48;
constexpr int kUnfoldedBarWidth = 490, kFullscreenSignX = 394, kFullscreenLabelX = 486;

// Where the bar is: its folded face's left edge and centre line, and where it unfolds to when
// it has to move left to stay whole inside the window.
struct BarPlace {
    int left = kNavLeft;
    int centreY = kNavY;
    std::optional<int> unfoldedLeft;
};

// Hovers the bar, waits until it has unfolded and stands still with the button under x shown
// (0.3 s on a quiet machine, much longer on a loaded one; while it unfolds the buttons slide, so
// a click too early lands on another one), then clicks it. x is where the button is when the
// bar is at its first place. `shot` keeps the last screenshot.
bool PressNavigationButton(const Env& env, const std::string& shot, int x, BarPlace place = {});

}  // namespace e2e
