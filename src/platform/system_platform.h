/*
 * SystemPlatform implements PlatformServices by passing each virtual call straight to the port's
 * free function of the same name. The global qualifier (::) is what sends each call to that free
 * function; without it, the call would resolve to the member itself and recurse. The class holds
 * no state, so any number of instances behave alike. Callables and the event set are moved onward,
 * not copied.
 */
#pragma once
// The target's own operating-system services: each call goes to the adapter of its port. Only
// the program's entry point includes this; everything else takes a PlatformServices&.

#include "platform/executable_path.h"
#include "platform/platform_services.h"
#include "platform/splash.h"
#include "platform/ui_loop.h"
#include "platform/ui_thread.h"
#include "platform/user_folders.h"

class SystemPlatform final : public PlatformServices {
public:
    MessageAnswer ShowMessageBox(const MessageBoxRequest& request) override {
        return ::ShowMessageBox(request);
    }
    bool ShowSplash(int maxWidth, int maxHeight) override {
        return ::ShowSplash(maxWidth, maxHeight);
    }
    void CloseSplash() override { ::CloseSplash(); }
    int RunUiLoop() override { return ::RunUiLoop(); }
    void PostUiQuit(int exitCode) override { ::PostUiQuit(exitCode); }
    void DrainUiEvents() override { ::DrainUiEvents(); }
    void RecordUiThread() override { ::RecordUiThread(); }
    bool IsUiThread() override { return ::IsUiThread(); }
    // The port function takes the work by value, so moving it here hands over the caller's
    // function object without a further copy.
    bool RunOnUiThreadAndWait(std::function<void()> work, int timeoutMs) override {
        return ::RunOnUiThreadAndWait(std::move(work), timeoutMs);
    }
    std::unique_ptr<AppWindow> CreateAppWindow(const std::u16string& title, int width, int height,
                                               AppWindowEvents events) override {
        return ::CreateAppWindow(title, width, height, std::move(events));
    }
    std::filesystem::path LocalAppDataFolder() override { return ::LocalAppDataFolder(); }
    std::filesystem::path ExecutablePath() override { return ::ExecutablePath(); }
    std::unique_ptr<InstanceLock> AcquireInstanceLock(std::string_view hashHex) override {
        return ::AcquireInstanceLock(hashHex);
    }
};
