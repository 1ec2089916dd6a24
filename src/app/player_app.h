#pragma once
// The program's composition root: owns the OS services, the windows and their browser hosts
// and the run's session state, and wires start-up, the init screen and the player window.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/build_profile.h"
#include "base/session_state.h"
#include "platform/platform_services.h"
#include "ui/browser_windows.h"
#include "ui/init_screen.h"
#include "ui/player_window.h"

// The steps of start-up that are not OS services: the real ones come from ProcessStartupSteps
// (app/process_wiring.h); tests give their own.
struct StartupSteps {
    // The device key; empty when the machine could not be read.
    std::function<std::u16string()> deviceKey;
    // Checks that the browser runtime can run (telling the user when not).
    std::function<bool()> ensureBrowserRuntime;
    // Asks the update service (baseAddress empty: the build's), offers an update; true when
    // the program must end now (accepted or mandatory update).
    std::function<bool(double runningVersion, const std::u16string& baseAddress)> updateEndsRun;
    // Registers the link scheme for the running executable.
    std::function<void(const std::filesystem::path& executable)> registerScheme;
    // Parses a link into the session; false with errorCode set when it cannot.
    std::function<bool(const std::u16string& payload, std::string& errorCode)> parseLink;
    // The diagnostic dialog of a link failure (the program's does not return).
    std::function<void(const std::string& errorCode)> showLinkFailure;
    // Runs blocking work while the UI keeps responding; the exit code of a quit that came
    // meanwhile, or nothing.
    std::function<std::optional<int>(const std::function<void()>& work)> runWhileUiResponds;
    // Registers (or, with nullptr, clears) what releases the hosts when the process must end
    // from elsewhere.
    std::function<void(BrowserWindows* windows)> setShutdownTarget;
    // Makes a window's browser host.
    WebViewHostFactory makeHost;
};

class PlayerApp {
public:
    PlayerApp(PlatformServices& platform, StartupSteps steps, SessionState& session,
              const BuildProfile& build = TheBuildProfile());
    ~PlayerApp();
    PlayerApp(const PlayerApp&) = delete;
    PlayerApp& operator=(const PlayerApp&) = delete;

    // Start-up, the main loop and teardown on the UI thread. Exit codes: 0 for a normal end
    // (and for the refusals that are not failures: a second process of the same mode, an
    // accepted update, a link handed to the diagnostic dialog), 1 for a start-up failure.
    int Run(const std::vector<std::u16string>& arguments);

    BrowserWindows& Windows() { return windows_; }
    const PlayerWindow& Player() const { return player_; }

private:
    int RunPlayerMode(const std::u16string& candidate, double runningVersion);
    int RunInitMode();

    PlatformServices& platform_;
    StartupSteps steps_;
    SessionState& session_;
    const BuildProfile& build_;
    // Declared before the windows so that it outlives them: a window going away releases the
    // hosts it holds.
    BrowserWindows windows_;
    InitScreen initScreen_;
    PlayerWindow player_;
};
