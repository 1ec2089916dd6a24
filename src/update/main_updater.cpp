// tavlin-updater: started by the player (from a copy in the temporary folder) with the path of
// its job file. Waits for the player to end, then downloads, verifies and installs the release.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tenant_profile.h"
#include "update/release_files.h"
#include "update/release_signature.h"
#include "update/updater_download.h"
#include "update/updater_job_file.h"
#include "update/updater_run.h"
#include "update/updater_system.h"
#include "update/updater_window.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace {

// Test setting: a shorter whole-download deadline than the five minutes of a real run.
std::chrono::milliseconds DownloadDeadline() {
    // Only a whole, positive decimal number counts. For "1500" the deadline is 1.5 seconds, while
    // "15x", "0" or an unset variable keep five minutes.
    if (const char* text = std::getenv("TAVLIN_UPDATER_TEST_DEADLINE_MS"); text && *text) {
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        if (end && *end == '\0' && value > 0) return std::chrono::milliseconds(value);
    }
    return std::chrono::minutes(5);
}

// The ports in main capture this by reference, so the release that Verify unpacks is the same one
// StartInstaller and the install replacement later read.
struct Updater {
    UpdaterJob job;
    fs::path jobPath;
    fs::path install;
    fs::path downloadPath;
    std::unique_ptr<UpdaterWindow> window;
    ReleaseArchive release;

    void Pump() {
        if (window) window->Pump();
    }

    // Sleeps in 20 ms steps and pumps the window between them, so it is never left unpumped for
    // much longer than one step. Zero or a negative count returns at once.
    void Pause(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    UpdaterDownload Download() {
        // A fresh value is built for each attempt, so the library download and the curl fallback
        // each get a full deadline and write to the same path.
        return {ToUtf8(job.downloadAddress), downloadPath, DownloadDeadline(), [this] { Pump(); }};
    }

    std::uint64_t DownloadSize() const {
        std::error_code code;
        const auto size = fs::file_size(downloadPath, code);
        return code ? 0 : size;
    }

    // Refuses unless the file reads, starts like a release file, has a valid signature over the
    // archive bytes, and unpacks. Only then does the manifest decide, against the running build's
    // file name and version.
    ReleaseDecision Verify() {
        std::string bytes;
        if (!ReadFileBytes(downloadPath, bytes)) return ReleaseDecision::kRefused;
        const std::optional<SignedRelease> signedRelease = SplitSignedRelease(bytes);
        if (!signedRelease) return ReleaseDecision::kRefused;
        const std::string publicKey = Base64Decode(tenant::kUpdatePublicKey);
        if (!VerifyReleaseSignature(publicKey, signedRelease->signature, signedRelease->archive))
            return ReleaseDecision::kRefused;
        std::string error;
        std::optional<ReleaseArchive> archive = UnpackReleaseArchive(signedRelease->archive, error);
        if (!archive) return ReleaseDecision::kRefused;
        release = std::move(*archive);
        return DecideRelease(tenant::kOriginalFilename, FileVersionOf(tenant::kVersion),
                             release.manifest);
    }

    // An installer release carries the installer under its own name: it goes to the temporary
    // folder and to the desktop's default opener.
    bool StartInstaller() {
        // The first entry whose path equals the manifest's original filename is written next to
        // the download, with owner read, write and execute added, and then opened. If no entry
        // matches, this fails.
        for (const ReleaseEntry& entry : release.entries) {
            if (entry.path != release.manifest.originalFilename) continue;
            const fs::path target = downloadPath.parent_path() / fs::path(entry.path).filename();
            if (!WriteFileDurably(target, entry.bytes, entry.mode | 0700)) return false;
            return StartDetached({"xdg-open", target.string()});
        }
        return false;
    }

    void StartProgram() {
        std::error_code code;
        // Restarts the program only if its executable still exists.
        if (fs::exists(job.executablePath, code)) StartDetached({job.executablePath.string()});
    }

    // Deletes the job file and the updater's own executable, found through /proc/self/exe; errors
    // are ignored.
    void RemoveSelf() {
        std::error_code code;
        fs::remove(jobPath, code);
        fs::remove(fs::read_symlink("/proc/self/exe", code), code);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 means the job could not be loaded: a wrong argument count, an unreadable file
    // or an unparsable job. No window has been shown yet.
    if (argc != 2) return 2;
    Updater updater;
    updater.jobPath = argv[1];
    std::string jobText;
    if (!ReadFileBytes(updater.jobPath, jobText)) return 2;
    std::optional<UpdaterJob> job = ParseUpdaterJob(jobText);
    if (!job) return 2;
    updater.job = std::move(*job);
    updater.install = updater.job.executablePath.parent_path();
    // The name joins the player's process id with the updater's own, for example
    // update_4120_4188.bin, so two updaters running at once do not share a download file.
    updater.downloadPath =
        updater.jobPath.parent_path() / ("update_" + std::to_string(updater.job.processId) + "_" +
                                         std::to_string(::getpid()) + ".bin");

    UpdaterPorts ports;
    ports.showWindow = [&](const std::u16string& title, const std::u16string& status) {
        updater.window = ShowUpdaterWindow(title, status);
    };
    // setStatus, showFailure and closeWindow do nothing until showWindow has created the window.
    ports.setStatus = [&](const std::u16string& status) {
        if (updater.window) updater.window->SetStatus(status);
    };
    ports.showFailure = [&](const std::u16string& status, const std::u16string& title) {
        if (updater.window) updater.window->ShowFailure(status, title);
    };
    ports.closeWindow = [&] {
        if (updater.window) updater.window->Close();
    };
    ports.download = [&] { return DownloadWithLibrary(updater.Download()); };
    ports.fallbackDownload = [&] { return DownloadWithCurlProgram(updater.Download()); };
    ports.downloadSize = [&] { return updater.DownloadSize(); };
    ports.verify = [&] { return updater.Verify(); };
    ports.startInstaller = [&] { return updater.StartInstaller(); };
    ports.waitForProcess = [&](std::uint32_t pid, int timeoutMs) {
        // Pumping while waiting keeps the window responsive until the process ends or the timeout
        // passes.
        WaitForProcessEnd(pid, timeoutMs, [&] { updater.Pump(); });
    };
    ports.pause = [&](int milliseconds) { updater.Pause(milliseconds); };
    // Reads the release that Verify stored, so verify has to succeed before this step.
    ports.replaceOnce = [&] { return ReplaceInstallOnce(updater.release, updater.install); };
    ports.removeBackup = [&] { RemoveTree(BackupFolderOf(updater.install)); };
    ports.removeDownload = [&] {
        std::error_code code;
        fs::remove(updater.downloadPath, code);
    };
    ports.startProgram = [&] { updater.StartProgram(); };
    ports.removeSelf = [&] { updater.RemoveSelf(); };
    return RunUpdater(updater.job.texts, updater.job.processId, ports);
}
