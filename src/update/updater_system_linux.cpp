/*
 * Provides the updater's system steps on Linux: process waits, detached or awaited program starts
 * through posix_spawnp, and the folder swap that puts a new release tree in place. Waits poll
 * every 50 ms and call the caller's pump between polls so the progress window stays live.
 * ReplaceInstallOnce extracts into a staging folder beside the install and exchanges it with the
 * install in one step. The old tree is kept as the backup for the caller to remove.
 * DownloadWithCurlProgram runs curl through RunAndWait with an HTTPS-only, time-limited command
 * line.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "update/release_files.h"
#include "update/updater_download.h"
#include "update/updater_system.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool IsAlive(std::uint32_t processId) {
    // Signal 0 only tests. Any failure, lack of permission included, counts as ended.
    if (::kill(static_cast<pid_t>(processId), 0) != 0) return false;
    // A zombie has ended; only its parent has not collected it yet.
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The state follows the last ')', since the command name in parentheses may itself contain
    // one. An unreadable stat file leaves text empty, and the process counts as alive.
    const std::size_t close = text.rfind(')');
    return !(close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

bool Spawn(const std::vector<std::string>& arguments, bool newSession, pid_t& pid) {
    // The pointers refer to the caller's strings, which outlive the spawn, and the list ends with
    // the null pointer exec needs.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so the child keeps no terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    if (newSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // posix_spawnp searches PATH for the first argument, which the bare "curl" relies on.
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0;
}

// Swaps two existing paths atomically.
bool ExchangePaths(const fs::path& a, const fs::path& b) {
#ifdef SYS_renameat2
    constexpr unsigned kRenameExchange = 1u << 1;
    // renameat2 with the exchange flag swaps both names in one step. Any refusal, for example from
    // a file system without support, returns false.
    return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kRenameExchange) == 0;
#else
    // Without the syscall number, an existing install can never be swapped, and each try fails.
    return false;
#endif
}

}  // namespace

void WaitForProcessEnd(std::uint32_t processId, int timeoutMs, const std::function<void()>& pump) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The process is always checked at least once; a timeout of 0 returns after that single check.
    while (IsAlive(processId) && std::chrono::steady_clock::now() < end) {
        if (pump) pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool StartDetached(const std::vector<std::string>& arguments) {
    pid_t pid = 0;
    return Spawn(arguments, /*newSession=*/true, pid);
}

int RunAndWait(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
               const std::function<void()>& pump) {
    pid_t pid = 0;
    if (!Spawn(arguments, /*newSession=*/false, pid)) return -1;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A done value of 0 means still running. A child ended by a signal gives -1, the same as a
        // failure to start.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        // At the limit the child is killed and then reaped, so no zombie is left.
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        if (pump) pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

fs::path BackupFolderOf(const fs::path& install) {
    // Appends a plain suffix: "/opt/game" gives "/opt/game.old_bak", a sibling in the same folder,
    // so the renames stay within one directory.
    return fs::path(install.string() + ".old_bak");
}
fs::path StagingFolderOf(const fs::path& install) {
    return fs::path(install.string() + ".new_update");
}

ReplaceTry ReplaceInstallOnce(const ReleaseArchive& release, const fs::path& install) {
    const fs::path backup = BackupFolderOf(install);
    const fs::path staging = StagingFolderOf(install);
    std::error_code code;
    // With an error_code, exists returns false on an error, and the try goes on.
    if (fs::exists(backup, code)) return ReplaceTry::kBackupExists;

    const auto putBackupBack = [&] {
        if (fs::exists(backup, code) && !fs::exists(install, code))
            fs::rename(backup, install, code);
    };
    // A staging folder left by an interrupted run is ours: write it afresh.
    RemoveTree(staging);
    std::string error;
    if (!ExtractReleaseTree(release, staging, error)) {
        RemoveTree(staging);
        return ReplaceTry::kFailed;
    }
    if (fs::exists(install, code)) {
        // If the exchange fails, the install is untouched and only the staging copy is discarded.
        if (!ExchangePaths(staging, install)) {
            RemoveTree(staging);
            putBackupBack();
            return ReplaceTry::kFailed;
        }
        // The install path holds the new tree; the old one becomes the backup.
        fs::rename(staging, backup, code);
        // If the old tree cannot become the backup, it is deleted, and no backup remains.
        if (code) RemoveTree(staging);
    } else {
        // When there is no install yet, a plain rename suffices and there is no backup to keep.
        fs::rename(staging, install, code);
        if (code) {
            RemoveTree(staging);
            return ReplaceTry::kFailed;
        }
    }
    // Syncing the parent folder makes the renames durable; if it cannot be opened, this step is
    // skipped.
    const int fd = ::open(install.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return ReplaceTry::kDone;
}

void RemoveTree(const fs::path& folder) {
    std::error_code code;
    fs::remove_all(folder, code);
}

bool DownloadWithCurlProgram(const UpdaterDownload& download) {
    // 180 s, or less when the updater runs with a shorter deadline.
    const long long maxSeconds =
        std::clamp<long long>((download.deadline.count() + 999) / 1000, 1, 180);
    // The wait limit is 20 s above curl's own --max-time, so curl normally stops itself first.
    // --proto and --proto-redir with =https refuse anything but HTTPS, redirects included.
    const int exitCode = RunAndWait({"curl",
                                     "--fail",
                                     "--connect-timeout",
                                     "15",
                                     "--max-time",
                                     std::to_string(maxSeconds),
                                     "--proto",
                                     "=https",
                                     "--proto-redir",
                                     "=https",
                                     "-A",
                                     kUpdaterUserAgent,
                                     "-H",
                                     "Cache-Control: no-cache",
                                     "-H",
                                     "Pragma: no-cache",
                                     "-H",
                                     "Expires: 0",
                                     "-L",
                                     "-s",
                                     "-S",
                                     "-o",
                                     download.target.string(),
                                     download.address},
                                    std::chrono::seconds(maxSeconds + 20), download.pump);
    // Only the exit code is judged here.
    return exitCode == 0;
}
