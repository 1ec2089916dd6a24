#pragma once
// One process per run mode: a lock named after the run mode's instance hash, held for the
// whole life of the process and released by the system when the process ends.

#include <memory>
#include <string>
#include <string_view>

class InstanceLock {
public:
    enum class State { kAcquired, kAlreadyRunning, kFailed };
    virtual ~InstanceLock() = default;
    virtual State state() const = 0;
};

// Platform adapter: on Linux an exclusive flock on "<runtime
// dir>/TavlinPlayer.WebView2.<hash>.lock"
// ($XDG_RUNTIME_DIR, else a folder of the user's own with mode 0700). kFailed when no such
// folder or file can be had.
std::unique_ptr<InstanceLock> AcquireInstanceLock(std::string_view hashHex);
