/*
 * Linux adapters for handing over to the updater and for opening the browser. StartUpdater reads
 * the updater program that sits beside the executable and writes a copy and the job JSON into the
 * temporary folder. It then spawns the copy with the job file's path as its only argument. On each
 * failure after the copy is written, the files already written are removed. Processes are started
 * through posix_spawnp in a new session with standard streams on /dev/null, and nothing waits for
 * them.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/executable_path.h"
#include "update/updater_job_file.h"
#include "update/updater_launch.h"
#include "util/text.h"

// The process environment, passed unchanged to every spawned program.
extern char** environ;

namespace {

// Writes all bytes to a new file (replacing an old one) and makes them durable, or reports
// failure and removes the partial file: a half-written job or program must never be run.
bool WriteWholeFile(const std::string& path, std::string_view bytes, mode_t mode) {
    ::unlink(path.c_str());
    // The unlink just before removes an old file; O_EXCL then makes the open fail instead of
    // writing through anything that reappeared at the path in between.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t chunk = ::write(fd, bytes.data() + written, bytes.size() - written);
        // A write interrupted by a signal is retried; a zero-byte write counts as failure, so the
        // loop cannot spin.
        if (chunk < 0 && errno == EINTR) continue;
        ok = chunk > 0;
        if (ok) written += static_cast<std::size_t>(chunk);
    }
    // fsync and close run even after a failed write, so the descriptor is always closed.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t chunk = ::read(fd, buffer, sizeof(buffer));
        if (chunk < 0 && errno == EINTR) continue;
        // A read of 0 is end of file and succeeds; a negative read, other than EINTR, is an error.
        if (chunk <= 0) {
            ok = chunk == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(chunk));
    }
    ::close(fd);
    return ok;
}

// Starts a detached program (own session, no inherited terminal) without waiting for it.
bool SpawnDetached(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    // Standard input, output and error go to /dev/null, so the child keeps no terminal of the
    // program.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // posix_spawnp searches PATH only when argv[0] has no slash, which lets "xdg-open" resolve.
    // True means only that the process started, not that it succeeded.
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0;
}

std::string TempFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // Falls back to /tmp when the temporary folder cannot be determined.
    return error ? std::string("/tmp") : folder.string();
}

}  // namespace

std::uint32_t CurrentProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

bool StartUpdater(const UpdaterJob& job) {
    // The updater runs from a copy in the temporary folder: replacing the install folder must
    // not touch the running updater.
    const std::string source = (job.executablePath.parent_path() / "tavlin-updater").string();
    std::string program;
    // An empty updater file is refused so that a zero-length program is never copied and run.
    if (!ReadWholeFile(source, program) || program.empty()) return false;
    const std::string folder = TempFolder();
    const std::string programCopy = folder + "/" + UpdaterProgramCopyName(job.processId);
    const std::string jobPath = folder + "/" + UpdaterJobFileName(job.processId);
    // 0700 keeps the copy runnable and readable only by the owner; the job below is 0600.
    if (!WriteWholeFile(programCopy, program, 0700)) return false;
    if (!WriteWholeFile(jobPath, SerializeUpdaterJob(job), 0600)) {
        ::unlink(programCopy.c_str());
        return false;
    }
    // If the spawn fails, both files are removed so that no stale job is left for a later run.
    if (SpawnDetached({programCopy, jobPath})) return true;
    ::unlink(programCopy.c_str());
    ::unlink(jobPath.c_str());
    return false;
}

void OpenAddressInBrowser(std::u16string_view address) {
    // The spawn result is not reported; the caller cannot learn whether xdg-open started.
    SpawnDetached({"xdg-open", ToUtf8(address)});
}
