// The instance lock on Windows: a named mutex in the session's namespace, held (not owned) for
// the life of the process; the system closes it when the process ends.

#include <windows.h>

#include "platform/instance_lock.h"
#include "util/text.h"

namespace {

class MutexInstanceLock final : public InstanceLock {
public:
    MutexInstanceLock(HANDLE mutex, State state) : mutex_(mutex), state_(state) {}
    ~MutexInstanceLock() override {
        if (mutex_) CloseHandle(mutex_);
    }
    State state() const override { return state_; }

private:
    HANDLE mutex_;
    State state_;
};

}  // namespace

std::unique_ptr<InstanceLock> AcquireInstanceLock(std::string_view hashHex) {
    const std::u16string name = u"Local\\TavlinPlayer.WebView2." + FromUtf8(hashHex);
    const std::wstring wide(name.begin(), name.end());
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    if (!mutex) return std::make_unique<MutexInstanceLock>(nullptr, InstanceLock::State::kFailed);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return std::make_unique<MutexInstanceLock>(nullptr, InstanceLock::State::kAlreadyRunning);
    }
    return std::make_unique<MutexInstanceLock>(mutex, InstanceLock::State::kAcquired);
}
