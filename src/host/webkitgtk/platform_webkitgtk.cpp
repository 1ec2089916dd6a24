// The browser platform on Linux: WebKitGTK's version, the environment, files and folders, the
// UI loop and the wait for a web process to end.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "host/browser_engine.h"
#include "host/webkitgtk/webkitgtk_engine.h"
#include "platform/executable_path.h"
#include "platform/ui_loop.h"
#include "util/glib_later.h"
#include "util/text.h"
#include "util/trace.h"

namespace WebView {

namespace {

using WebKitGtk::WebKitEnvironment;

// Answers the host's platform questions with WebKitGTK, GLib, GTK and POSIX calls;
// DefaultBrowserPlatform hands out its single instance.
class WebKitPlatform : public BrowserPlatform {
public:
    std::optional<std::u16string> AvailableBrowserVersion(
        const std::u16string& browserFolder) override {
        // Linux has no private runtime folder format; only the linked engine counts.
        if (!browserFolder.empty()) return std::nullopt;
        // Joins the linked library's major, minor and micro numbers with dots, read at run time.
        return FromUtf8(std::to_string(webkit_get_major_version()) + "." +
                        std::to_string(webkit_get_minor_version()) + "." +
                        std::to_string(webkit_get_micro_version()));
    }

    HResult CreateEnvironment(const EnvironmentOptions& options,
                              EnvironmentCompleted completed) override {
        // An empty user-data folder is refused at once, and completed is never called.
        if (options.userDataFolder.empty()) return kInvalidArg;
        // The environment is built on a later loop turn, so completed never runs inside this call.
        // kOk here only means the request was taken; a constructor that throws reaches completed
        // as kFail with a null environment.
        RunLater([options, completed] {
            std::shared_ptr<WebKitEnvironment> environment;
            try {
                environment = std::make_shared<WebKitEnvironment>(options);
            } catch (...) {
                TraceCurrentException("create browser environment");
                environment.reset();
            }
            completed(environment ? kOk : kFail, environment);
        });
        return kOk;
    }

    std::u16string ExecutableFolder() override { return ::ExecutableFolder().u16string(); }

    bool IsDirectory(const std::u16string& path) override {
        std::error_code error;
        // The error_code overload never throws; a path whose status cannot be read counts as not a
        // directory.
        return std::filesystem::is_directory(std::filesystem::path(path), error);
    }

    bool IsFile(const std::u16string& path) override {
        std::error_code error;
        const auto status = std::filesystem::status(std::filesystem::path(path), error);
        // Anything that exists and is not a directory counts, so a device or a socket is a file
        // too. A failed status gives false.
        return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
    }

    HResult CreateFolder(const std::u16string& path) override {
        std::error_code error;
        // Creates only the last level. An existing folder comes back as kOk; a missing parent
        // comes back as the system error.
        std::filesystem::create_directory(std::filesystem::path(path), error);
        if (error) return HResultFromSystemError(static_cast<std::uint32_t>(error.value()));
        return kOk;
    }

    HResult WriteTestFile(const std::u16string& folder) override {
        const auto file = std::filesystem::path(folder) / ".tavlin_write_test";
        // A probe file that is created, truncated if left over from before, then closed and
        // removed at once. Failure to open reports the folder through its errno.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int code = errno;
            return code ? HResultFromSystemError(static_cast<std::uint32_t>(code)) : kFail;
        }
        ::close(fd);
        ::unlink(file.c_str());
        return kOk;
    }

    // The host's browser settings (user-data folder, browser folder, arguments) reach WebKitGTK
    // through the environment options of CreateEnvironment. They are kept here and never put
    // into the process environment, where they would mean nothing and be inherited by every
    // program the player starts.
    bool SetEnvironmentVariable(const std::u16string& name, const std::u16string& value) override {
        // A later value for the same name replaces the earlier one; the call always succeeds.
        browserSettings_[name] = value;
        return true;
    }

    std::uint32_t CurrentProcessId() override { return static_cast<std::uint32_t>(::getpid()); }
    std::uint64_t TickCount64() override {
        // Microseconds of the monotonic clock cut to milliseconds, e.g. 5,250,400 µs gives 5250.
        return static_cast<std::uint64_t>(g_get_monotonic_time() / 1000);
    }
    void SleepMs(int milliseconds) override {
        // Zero or negative waits return at once.
        if (milliseconds > 0) g_usleep(static_cast<gulong>(milliseconds) * 1000);
    }

    bool NetworkAvailable() override {
        GNetworkMonitor* monitor = g_network_monitor_get_default();
        // With no network monitor, the network counts as available.
        return !monitor || g_network_monitor_get_network_available(monitor);
    }

    bool IsWindow(ParentWindow parent) override {
        // Any GtkContainer passes; a null handle does not.
        return parent.handle && GTK_IS_CONTAINER(parent.handle);
    }

    bool IsMinimized(ParentWindow parent) override {
        if (!IsWindow(parent)) return false;
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(parent.handle));
        GdkWindow* window = gtk_widget_get_window(top);
        // Minimised means the toplevel's GdkWindow is iconified. A toplevel not yet realised has
        // no GdkWindow and counts as not minimised.
        return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED);
    }

    Bounds ClientRect(ParentWindow parent) override {
        if (!IsWindow(parent)) return {};
        GtkAllocation allocation{};
        gtk_widget_get_allocation(GTK_WIDGET(parent.handle), &allocation);
        // The rectangle is relative to the container itself, so its origin is always 0,0.
        return {0, 0, allocation.width, allocation.height};
    }

    PumpResult PumpOnce() override {
        const UiPumpResult result = PumpUiOnce();
        // Only a quit is passed on, with the loop's exit code; any other outcome becomes a default
        // PumpResult.
        if (result.outcome == UiPumpOutcome::kQuit)
            return {PumpOutcome::kQuit, result.exitCode, kOk};
        return {};
    }

    // WebKitGTK makes the view at once; no pause before it.
    int ControllerCreationPauseMs() override { return 0; }

    void PostQuit(int exitCode) override { PostUiQuit(exitCode); }
    // Wakes the default main context, so that an iteration blocked in it returns.
    void WakeLoop(ParentWindow) override { g_main_context_wakeup(nullptr); }

    void WaitForBrowserExit(std::uint32_t processId, const std::function<bool()>& exited,
                            int timeoutMs) override {
        // exited is asked only here; after this, only the process's end or the deadline stops the
        // wait.
        if (exited()) return;
        if (processId == 0) return;  // nothing else could end the wait early
        // A pidfd becomes readable when the process ends, which lets poll wait for exactly that.
        const int fd =
            static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
        if (fd < 0) return;  // already gone
        // A negative timeout is taken as zero, which leaves the loop at once.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            // The remaining time is worked out again each round, so a poll cut short by a signal
            // resumes with what is left. E.g. 5000 ms asked and 1200 spent leaves 3800.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) break;
            pollfd entry{fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(left));
            // Readiness, or any error other than EINTR, ends the wait.
            if (ready > 0 || (ready < 0 && errno != EINTR)) break;
        }
        ::close(fd);
    }

private:
    std::map<std::u16string, std::u16string> browserSettings_;
};

}  // namespace

BrowserPlatform& DefaultBrowserPlatform() {
    // A function-local static, built on the first call and returned as the same object afterwards.
    static WebKitPlatform platform;
    return platform;
}

}  // namespace WebView
