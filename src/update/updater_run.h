#pragma once
// The updater program's run, after the player has handed over: progress window, download with a
// fall-back, verification, then an installer hand-off or the replacement of the install with a
// backup, relaunch and clean-up. Every failure ends in the error box and the old program started
// again. The platform supplies the steps; the order and the rules live here.

#include <cstdint>
#include <functional>
#include <string>

#include "update/release_archive.h"
#include "update/update_flow.h"

enum class UpdaterStage {
    kDownloading,
    kRetrying,
    kVerifying,
    kInstallerStarted,
    kWaiting,
    kReplacing,
    kRelaunched,
    kCleanedUp,
    kFailed,
};

// What happened to one try of the replacement.
enum class ReplaceTry { kDone, kBackupExists, kFailed };

struct UpdaterPorts {
    std::function<void(const std::u16string& title, const std::u16string& status)> showWindow;
    std::function<void(const std::u16string& status)> setStatus;
    // Hides the progress, shows the status in the error colour and the modal error box.
    std::function<void(const std::u16string& status, const std::u16string& title)> showFailure;
    std::function<void()> closeWindow;
    // The two downloads into the updater's download file; true when the tool reported success.
    std::function<bool()> download;
    std::function<bool()> fallbackDownload;
    std::function<std::uint64_t()> downloadSize;  // 0 when there is no file
    // Checks the signature and reads the manifest; kRefused for anything not acceptable.
    std::function<ReleaseDecision()> verify;
    std::function<bool()> startInstaller;
    std::function<void(std::uint32_t processId, int timeoutMs)> waitForProcess;
    std::function<void(int milliseconds)> pause;  // keeps the window painted
    std::function<ReplaceTry()> replaceOnce;      // one try; puts the backup back when it fails
    std::function<void()> removeBackup;
    std::function<void()> removeDownload;
    std::function<void()> startProgram;  // the install's program, without arguments, if it exists
    std::function<void()> removeSelf;    // the updater's own files
    std::function<void(UpdaterStage)> reached;  // optional: observes the stages
};

inline constexpr std::uint64_t kMinimumReleaseSize = 102400;  // smaller files are error pages
inline constexpr int kReplaceTries = 15;

// Returns the exit code: 0 after a relaunch or an installer start, 1 after a failure.
int RunUpdater(const UpdaterWindowTexts& texts, std::uint32_t processId, const UpdaterPorts& ports);
