#pragma once
// What one run of the program learns as it goes: the tenant's current portal and the content the
// link named. Touched only on the user-interface thread; it has no lock.

#include <string>
#include <string_view>

struct SessionState {
    // The tenant's portal; follows the scheme link's domain and the user's navigation.
    std::u16string portalAddress;
    // Filled by the link parser, read by the player window.
    std::u16string contentAddress;
    std::u16string contentType;
    std::u16string watermarkText;
    std::u16string contentScript;
    // The content's title when the platform's record gave one (shown in the window title).
    std::u16string contentTitle{};
};

// The state a run starts with: the build's portal and no content.
SessionState StartingSession();

// The one per-run state of this process, made by StartingSession on first use.
SessionState& ProcessSession();

// One of the build's own addresses (start page, home, version, video script), on the portal
// this run uses: the demo portal may run on another port than the build's.
std::string OnRunPortal(std::string_view buildAddress);
