#pragma once
// Hands an accepted update to the updater: a separate process that waits for the program to
// end, downloads and verifies the release, replaces the install and starts the program again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "update/update_flow.h"
#include "update/update_texts.h"

// Everything the updater needs, fixed when the program hands over.
struct UpdaterJob {
    std::uint32_t processId = 0;           // the program to wait for
    std::filesystem::path executablePath;  // the program to replace and relaunch
    std::u16string downloadAddress;        // with the cache buster
    std::u16string appName;
    UpdaterWindowTexts texts;
};

struct UpdaterLaunchPorts {
    std::function<std::filesystem::path()> executablePath;
    std::function<std::uint32_t()> processId;
    std::function<std::int64_t()> nowSeconds;
    std::function<UpdateTexts()> loadTexts;
    // Writes what the updater reads and starts it; false when any write or the start failed.
    std::function<bool(const UpdaterJob&)> startUpdater;
};

// False without starting anything when the address is not https or the executable's path is
// unknown; otherwise the result of starting the updater.
bool LaunchUpdater(std::u16string_view address, std::u16string_view appName,
                   const UpdaterLaunchPorts& ports);

// Platform adapters.
std::uint32_t CurrentProcessId();
bool StartUpdater(const UpdaterJob& job);
// Opens an address with the desktop's default handler (the user's browser); never waits.
void OpenAddressInBrowser(std::u16string_view address);
