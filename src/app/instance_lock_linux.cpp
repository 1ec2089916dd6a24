/*
 * Holds one lock per hash with an exclusive, non-blocking flock on a file in the user's runtime
 * folder, or the temp folder, or /tmp. The lock lasts while the returned object keeps its
 * descriptor; the destructor closes it. A failed open or lock gives an object with no descriptor
 * whose state tells busy from failed.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "app/instance_lock.h"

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

std::filesystem::path LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it is an absolute path the process can write.
    if (runtime && *runtime == '/' && access(runtime, W_OK) == 0) return runtime;
    std::error_code error;
    auto temp = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : temp;
}

}  // namespace

std::unique_ptr<InstanceLock> AcquireInstanceLock(std::string_view hashHex) {
    const auto file = LockFolder() / ("TavlinPlayer.WebView2." + std::string(hashHex) + ".lock");
    // O_CLOEXEC: child processes (dialogs, browser helpers) must not keep the lock alive.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::make_unique<FileInstanceLock>(-1, InstanceLock::State::kFailed);
    int result;
    // Retried when a signal interrupts the call, so only a real refusal is reported.
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return std::make_unique<FileInstanceLock>(fd, InstanceLock::State::kAcquired);
    // errno is read before close, which may change it.
    const bool busy = (errno == EWOULDBLOCK);
    close(fd);
    return std::make_unique<FileInstanceLock>(
        -1, busy ? InstanceLock::State::kAlreadyRunning : InstanceLock::State::kFailed);
}
