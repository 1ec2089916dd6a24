#pragma once
// The process-wide record of the build's constants and of the content the current link names.
// Touched only on the user-interface thread; it has no lock.

#include <string>
#include <string_view>

struct AppProfile {
    std::u16string productName;
    std::u16string schemeName;
    std::u16string version;
    std::u16string companyName;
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

// The build's profile as it is at process start (a fresh copy every call).
AppProfile BuildAppProfile();

// The one process-wide profile, built on first use.
AppProfile& GetAppProfile();

// One of the build's own addresses (start page, home, version, video script), on the portal
// this run uses: the demo portal may run on another port than the build's.
std::string OnRunPortal(std::string_view buildAddress);
