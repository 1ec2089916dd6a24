#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/instance_lock.h"

namespace {

class FileInstanceLock : public InstanceLock {
public:
    FileInstanceLock(int fd, State state) : fd_(fd), state_(state) {}
    ~FileInstanceLock() override {
        if (fd_ >= 0) close(fd_);
    }
    State state() const override { return state_; }

private:
    int fd_;
    State state_;
};

// A folder of this user's alone (owned by the user, mode 0700, not a link), made when
// missing. Another local user must not be able to pre-create the lock file and block the
// player.
bool IsPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR (private by definition), else a private folder in the user's cache folder,
// else one named after the user id in the temporary folder. Empty when none is usable.
std::filesystem::path LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && access(runtime, W_OK) == 0) return runtime;

    std::filesystem::path cache;
    if (const char* xdgCache = std::getenv("XDG_CACHE_HOME"); xdgCache && *xdgCache == '/') {
        cache = xdgCache;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        cache = std::filesystem::path(home) / ".cache";
    }
    if (!cache.empty()) {
        std::error_code error;
        std::filesystem::create_directories(cache, error);
        auto folder = cache / "TavlinPlayer";
        if (IsPrivateFolder(folder)) return folder;
    }
    std::error_code error;
    auto temp = std::filesystem::temp_directory_path(error);
    if (error) temp = "/tmp";
    const auto folder = temp / ("TavlinPlayer-" + std::to_string(geteuid()));
    return IsPrivateFolder(folder) ? folder : std::filesystem::path();
}

}  // namespace

std::unique_ptr<InstanceLock> AcquireInstanceLock(std::string_view hashHex) {
    const auto folder = LockFolder();
    if (folder.empty()) return std::make_unique<FileInstanceLock>(-1, InstanceLock::State::kFailed);
    const auto file = folder / ("TavlinPlayer.WebView2." + std::string(hashHex) + ".lock");
    // O_CLOEXEC: child processes (dialogs, browser helpers) must not keep the lock alive.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::make_unique<FileInstanceLock>(-1, InstanceLock::State::kFailed);
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return std::make_unique<FileInstanceLock>(fd, InstanceLock::State::kAcquired);
    const bool busy = (errno == EWOULDBLOCK);
    close(fd);
    return std::make_unique<FileInstanceLock>(
        -1, busy ? InstanceLock::State::kAlreadyRunning : InstanceLock::State::kFailed);
}
