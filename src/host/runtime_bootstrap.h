#pragma once
// Finding a browser runtime on Windows, and installing one when there is none: a private runtime
// beside the executable, else the installed one; failing both, the user is offered the vendor's
// bootstrap installer, which is downloaded into the temporary folder, run, and waited for.
// The platform calls come in as functions so that the rules run the same under test.

#include <functional>
#include <optional>
#include <string>

#include "platform/message_box.h"

struct RuntimeBootstrapPorts {
    // The folder of the running executable; nullopt when its path cannot be read.
    std::function<std::optional<std::u16string>()> executableFolder;
    // True when the path names an existing entry that is not a directory.
    std::function<bool(const std::u16string& path)> isFile;
    // The version of the runtime in the folder (nullopt: the installed runtime); nullopt when the
    // query fails.
    std::function<std::optional<std::u16string>(const std::optional<std::u16string>& folder)>
        availableVersion;
    std::function<MessageAnswer(const MessageBoxRequest& request)> showBox;
    // The user's temporary folder, ending with a separator.
    std::function<std::u16string()> temporaryFolder;
    // Downloads the address into the file; false when it failed.
    std::function<bool(const std::u16string& address, const std::u16string& file)> download;
    // Starts the file and waits for it to end; nothing when it cannot start.
    std::function<void(const std::u16string& file)> runAndWait;
    std::function<void(const std::u16string& file)> deleteFile;
};

inline constexpr char16_t kInstallerFileName[] = u"WebView2Installer.exe";

// The boxes of the bootstrap, in the order they can appear.
MessageBoxRequest RuntimeOfferBox();
MessageBoxRequest RuntimeProgressBox();
MessageBoxRequest RuntimeDownloadFailedBox();
MessageBoxRequest RuntimeInstallUnconfirmedBox();

// True when a runtime is available, found or freshly installed; false when the user declined,
// the download failed or the installation could not be confirmed (its box was shown).
bool BootstrapBrowserRuntime(const RuntimeBootstrapPorts& ports,
                             const std::u16string& installerAddress);
