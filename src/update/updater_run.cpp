/*
 * Runs the updater's steps in a fixed order over the platform callbacks in UpdaterPorts. It shows
 * the window, downloads with one fall-back and verifies the release. Then it either starts an
 * installer, or waits for the player, retries the replacement and relaunches. Run bundles the
 * texts and ports so that every failure takes the same path through Fail, which ends by starting
 * the program again.
 */
#include "update/updater_run.h"

namespace {

struct Run {
    const UpdaterWindowTexts& texts;
    const UpdaterPorts& ports;

    void Reach(UpdaterStage stage) const {
        if (ports.reached) ports.reached(stage);
    }

    // The download is removed before the modal error box is shown, and the program is started only
    // after the window has closed.
    int Fail() const {
        Reach(UpdaterStage::kFailed);
        ports.removeDownload();
        ports.showFailure(texts.statusFailed, texts.windowTitle);
        ports.closeWindow();
        ports.startProgram();
        return 1;
    }

    bool Downloaded(bool toolSucceeded) const {
        // Both conditions must hold. A tool that reports success but leaves a file of exactly
        // 102400 bytes still counts as not downloaded.
        return toolSucceeded && ports.downloadSize() > kMinimumReleaseSize;
    }
};

}  // namespace

int RunUpdater(const UpdaterWindowTexts& texts, std::uint32_t processId,
               const UpdaterPorts& ports) {
    const Run run{texts, ports};
    run.Reach(UpdaterStage::kDownloading);
    ports.showWindow(texts.windowTitle, texts.statusDownloading);
    bool downloaded = run.Downloaded(ports.download());
    if (!downloaded) {
        run.Reach(UpdaterStage::kRetrying);
        ports.setStatus(texts.statusRetrying);
        downloaded = run.Downloaded(ports.fallbackDownload());
    }
    if (!downloaded) return run.Fail();

    run.Reach(UpdaterStage::kVerifying);
    const ReleaseDecision decision = ports.verify();
    if (decision == ReleaseDecision::kRefused) return run.Fail();
    // The installer path neither waits for the player nor replaces anything; after a successful
    // start it only closes the window.
    if (decision == ReleaseDecision::kInstaller) {
        ports.setStatus(texts.statusInstalling);
        if (!ports.startInstaller()) return run.Fail();
        run.Reach(UpdaterStage::kInstallerStarted);
        ports.closeWindow();
        return 0;
    }

    run.Reach(UpdaterStage::kWaiting);
    ports.setStatus(texts.statusInstalling);
    // A pid of 0 skips the wait. The wait ends after 10 s even if the process is still running,
    // and the 1 s pause follows in either case.
    if (processId > 0) ports.waitForProcess(processId, 10000);
    ports.pause(1000);

    run.Reach(UpdaterStage::kReplacing);
    bool replaced = false;
    // Up to 15 tries, with a 1 s pause after each failed one, the last included, so giving up
    // spends about 15 s pausing. A kBackupExists result counts as a failed try.
    for (int i = 0; i < kReplaceTries && !replaced; ++i) {
        replaced = ports.replaceOnce() == ReplaceTry::kDone;
        if (!replaced) ports.pause(1000);
    }
    if (!replaced) return run.Fail();
    ports.removeBackup();

    ports.pause(500);
    ports.startProgram();
    run.Reach(UpdaterStage::kRelaunched);
    ports.pause(500);
    ports.closeWindow();
    ports.removeDownload();
    ports.removeSelf();
    run.Reach(UpdaterStage::kCleanedUp);
    return 0;
}
