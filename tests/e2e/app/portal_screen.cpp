#include "e2e/app/portal_screen.h"

#include <algorithm>

namespace e2e {

bool WaitForScreen(const Env& env, const std::string& path,
                   const std::function<bool(const std::string&)>& shows, milliseconds limit) {
    return WaitUntil([&] { return Screenshot(env, path) && shows(path); }, limit);
}

bool HeaderClear(const std::string& shot) {
    return ShareOfColour(shot, 520, 4, 360, 6, {28, 102, 164}, 16) > 0.9;
}

bool PortalPageShown(const std::string& shot, PortalPage page) {
    // The accent line under the current page's menu link (the menu is right-aligned in the
    // header): under that link, and under no other.
    struct Link {
        PortalPage page;
        int x, width;
    };
    constexpr Link kLinks[] = {
        {PortalPage::Start, 626, 32}, {PortalPage::Home, 688, 42}, {PortalPage::Course, 760, 74}};
    constexpr Rgb kAccent{242, 165, 65};
    if (!HeaderClear(shot)) return false;
    for (const Link& link : kLinks) {
        const double share = ShareOfColour(shot, link.x, 58, link.width, 2, kAccent, 20);
        if (link.page == page ? share <= 0.8 : share >= 0.2) return false;
    }
    return true;
}

bool PressNavigationButton(const Env& env, const std::string& shot, int x, BarPlace place) {
    const int left = place.unfoldedLeft.value_or(place.left);
    const int centreY = place.centreY;
    const int buttonX = left + (x - kNavLeft);
    // Unfolded: the button's light face above its label (whose letters reach up to 6 px above
    // the centre line), and the light face of the last button's label, which only the unfolded
    // bar reaches. Over the light page, a bar that moved left must also show
    // that button's dark sign where it then is, whole inside the window (faces alone match the
    // page's own light buttons).
    const auto Unfolded = [&](const std::string& path) {
        if (ShareOfColour(path, buttonX - 6, centreY - 12, 12, 3, {234, 237, 239}, 12) <= 0.8)
            return false;
        if (ShareOfColour(path, left + (kFullscreenLabelX - kNavLeft), centreY - 13, 8, 6,
                          {232, 232, 232}, 14) <= 0.8)
            return false;
        if (!place.unfoldedLeft) return true;
        const int signX = left + (kFullscreenSignX - kNavLeft);
        return MinBrightness(path, signX - 8, centreY - 8, 16, 16) < 0.35;
    };
    // Screenshots until two in a row show the same bar and the state asked for.
    const auto Settles = [&](bool unfolded) {
        std::string previous;
        return WaitUntil(
            [&] {
                if (!Screenshot(env, shot)) return false;
                std::string bar = CropBytes(shot, std::max(0, std::min(place.left, left) - 20),
                                            centreY - 25, 620, 50);
                const bool still = !bar.empty() && bar == previous;
                previous = std::move(bar);
                return still && Unfolded(shot) == unfolded;
            },
            milliseconds(4000));
    };
    // The pointer goes straight onto the bar: leaving it first would start a fold that a
    // screenshot taken just after may not show yet, and the click would land on the folded
    // bar's last button. Only a bar that does not unfold is left and hovered again, once it is
    // seen folded.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) {
            Run({"xdotool", "mousemove", "1", "1"}, env);
            Settles(false);
        }
        Run({"xdotool", "mousemove", "--sync", std::to_string(place.left + 10),
             std::to_string(centreY)},
            env);
        if (Settles(true)) return ClickAt(env, buttonX, centreY);
    }
    return false;
}

}  // namespace e2e
