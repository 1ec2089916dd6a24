#pragma once
// Support for end-to-end tests of the browser host: a private Xvfb display, loopback HTTP(S)
// servers that log every request (support/logging_server.h), a plain GTK window hosting one
// WebViewHost, and bounded waits that keep the GTK loop running.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/web_view_host.h"
#include "tests/e2e/support/logging_server.h"
#include "util/text.h"

namespace e2e {

// Starts Xvfb on a free display number and points DISPLAY at it; stops it on destruction.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Ends with the test process even when that is killed from outside (a time-out).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            // Quiet about the display numbers it finds taken on its way to a free one.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, 2);
            if (fds[1] != 3) {
                dup2(fds[1], 3);
                close(fds[1]);
            }
            // -noreset: a server that resets when its last client leaves refuses the clients
            // that come meanwhile.
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display number once it accepts clients; bounded by its own start-up.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
            setenv("DISPLAY", display_.c_str(), 1);
        }
    }
    ~PrivateDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return !display_.empty(); }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Keeps the GTK loop running until done() or the time is up; returns done().
// The bound of a wait for the browser: a web process start on a loaded two-core machine has
// been seen to take several seconds, so the bound is generous; a passing wait ends early.
inline constexpr int kPumpLimitMs = 20000;

inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kPumpLimitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

// Keeps the GTK loop running for a fixed time (only to show that something does not happen).
inline void PumpFor(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

// A plain GTK window with one host; records what the host reports.
struct HostWindow {
    GtkWidget* window = nullptr;
    std::unique_ptr<WebView::WebViewHost> host;
    std::vector<std::string> messages;
    std::vector<std::string> startedNavigations;
    std::vector<std::pair<bool, int>> completions;
    std::filesystem::path dataRoot;

    explicit HostWindow(std::u16string portal,
                        std::optional<std::vector<WebView::HeaderPair>> identity) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        gtk_widget_show(window);
        host = std::make_unique<WebView::WebViewHost>(
            WebView::DefaultBrowserPlatform(), [identity] { return identity; },
            &WebView::SystemPrintDialog);
        host->portalAddressSource = [portal] { return portal; };
        host->onWebMessage = [this](const std::u16string& m) { messages.push_back(ToUtf8(m)); };
        host->onNavigationStarting = [this](const std::u16string& uri, bool& cancel) {
            startedNavigations.push_back(ToUtf8(uri));
            if (uri.find(u"blocked") != std::u16string::npos) cancel = true;
        };
        host->onNavigationCompleted = [this](bool ok, int status) {
            completions.emplace_back(ok, status);
        };
        char pattern[] = "/tmp/pelnor-host-e2e-XXXXXX";
        if (const char* made = mkdtemp(pattern)) dataRoot = made;
    }

    ~HostWindow() {
        host.reset();
        gtk_widget_destroy(window);
        std::error_code error;
        if (!dataRoot.empty()) std::filesystem::remove_all(dataRoot, error);
    }

    bool Initialize() { return host->Initialize({window}, (dataRoot / "WebView").u16string(), 1); }

    bool WaitForMessage(const std::string& message, int timeoutMs = kPumpLimitMs) {
        return PumpUntil(
            [&] {
                for (const auto& m : messages)
                    if (m == message) return true;
                return false;
            },
            timeoutMs);
    }

    // First message that starts with the prefix, once it arrived.
    std::string WaitForPrefix(const std::string& prefix, int timeoutMs = kPumpLimitMs) {
        std::string found;
        PumpUntil(
            [&] {
                for (const auto& m : messages)
                    if (m.rfind(prefix, 0) == 0) {
                        found = m;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
};

}  // namespace e2e
