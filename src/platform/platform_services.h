#pragma once
// The operating-system services the program asks for, as one port. The composition root gets
// the target's adapters (platform/system_platform.h); tests give it a fake.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/app_window.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"

class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    // Shows a plain box and waits for the user.
    virtual MessageAnswer ShowMessageBox(const MessageBoxRequest& request) = 0;
    // The start-up splash; false when none could be shown.
    virtual bool ShowSplash(int maxWidth, int maxHeight) = 0;
    virtual void CloseSplash() = 0;

    // The UI loop: run until a quit, ask it to quit (any thread), dispatch what is pending now.
    virtual int RunUiLoop() = 0;
    virtual void PostUiQuit(int exitCode) = 0;
    virtual void DrainUiEvents() = 0;
    // The UI thread: mark it, ask whether the caller is on it, run work on it and wait.
    virtual void RecordUiThread() = 0;
    virtual bool IsUiThread() = 0;
    virtual bool RunOnUiThreadAndWait(std::function<void()> work, int timeoutMs) = 0;

    // A shown top-level window for one browser; null when none could be made.
    virtual std::unique_ptr<AppWindow> CreateAppWindow(const std::u16string& title, int width,
                                                       int height, AppWindowEvents events) = 0;

    virtual std::filesystem::path LocalAppDataFolder() = 0;
    virtual std::filesystem::path ExecutablePath() = 0;
    virtual std::unique_ptr<InstanceLock> AcquireInstanceLock(std::string_view hashHex) = 0;
};
