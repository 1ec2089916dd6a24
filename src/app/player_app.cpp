/*
 * Runs start-up, one run mode and teardown on the UI thread: the instance lock, the splash, the
 * device key, the browser runtime and update checks and scheme registration, then the player for a
 * link or the init screen. StartupSteps supplies the checks that are not OS services,
 * PlatformServices the dialogs, splash and UI loop. Browser hosts are released before Run returns
 * and again in the destructor.
 */
#include "app/player_app.h"
#include "app/server_message_text.h"
#include "app/startup_texts.h"
#include "base/startup_rules.h"
#include "util/timing_marks.h"

// Declaration order initialises steps_ before windows_, which takes makeHost from the member and
// not from the moved-from parameter.
PlayerApp::PlayerApp(PlatformServices& platform, StartupSteps steps, SessionState& session,
                     const BuildProfile& build)
    : platform_(platform),
      steps_(std::move(steps)),
      session_(session),
      build_(build),
      windows_(platform, steps_.makeHost),
      initScreen_(windows_, session, build),
      player_(windows_, session, build) {}

PlayerApp::~PlayerApp() {
    windows_.ReleaseBrowserHosts();
}

int PlayerApp::RunPlayerMode(const std::u16string& candidate, double runningVersion) {
    AppWindow* window = player_.CreateAppWindow();
    // Lets the new window paint before the link is parsed; skipped when no window was made.
    if (window) platform_.DrainUiEvents();
    MarkTiming("step window-shown");

    // The content request may wait for the network up to its deadline: the window stays
    // responsive meanwhile and closing it ends the program at once.
    std::string errorCode;
    bool parsed = false;
    const std::optional<int> closed =
        steps_.runWhileUiResponds([&] { parsed = steps_.parseLink(candidate, errorCode); });
    MarkTiming("step link-parsed");
    if (closed) return *closed;
    if (!parsed) {
        // A code such as "server:Link expired" carries the platform's message after the
        // seven-character prefix; it gets its own box and ends the run with 1 instead of the
        // diagnostic dialog.
        if (errorCode.size() >= 7 && errorCode.rfind("server:", 0) == 0) {
            platform_.CloseSplash();
            const std::string_view message = std::string_view(errorCode).substr(7);
            // The program's own failures read English first; the platform's message as sent.
            platform_.ShowMessageBox(
                {ServerMessageBoxText(message),
                 build_.productName + u" - " + std::u16string(kErrorWordArabic),
                 MessageIcon::kWarning, MessageButtons::kOk,
                 /*rightToLeft=*/!IsClientFailureText(message)});
            return 1;
        }
        // Every other failure goes to the diagnostic dialog; where that returns, the run carries
        // on to the update check.
        steps_.showLinkFailure(errorCode);
    }
    bool updating = false;
    // This second check asks the portal the link put in the session; the first one used the
    // build's.
    if (const std::optional<int> closedDuringCheck = steps_.runWhileUiResponds(
            [&] { updating = steps_.updateEndsRun(runningVersion, session_.portalAddress); }))
        return *closedDuringCheck;
    MarkTiming("step version-checked-2");
    if (updating) return 0;
    if (!player_.CreateHost(window)) return 1;
    MarkTiming("step host-ready");
    return platform_.RunUiLoop();
}

int PlayerApp::RunInitMode() {
    const bool created = initScreen_.Create();
    MarkTiming("step host-ready");
    if (!created) {
        // A host that exists has reported its own failure already.
        if (!windows_.initHost)
            platform_.ShowMessageBox({std::u16string(kWindowCreationFailedText),
                                      build_.productName + u" - Startup Error",
                                      MessageIcon::kError});
        return 1;
    }
    return platform_.RunUiLoop();
}

int PlayerApp::Run(const std::vector<std::u16string>& arguments) {
    platform_.RecordUiThread();
    // Set before start-up so a shutdown from elsewhere can release the hosts; cleared once they
    // are released.
    if (steps_.setShutdownTarget) steps_.setShutdownTarget(&windows_);

    const std::u16string commandLine = JoinCommandLine(arguments);
    // Keyed by the product name and the whole command line, so a second process with the same
    // command line finds the lock busy and ends with 0.
    const auto lock =
        platform_.AcquireInstanceLock(InstanceHashHex(build_.productName, commandLine));
    if (!lock || lock->state() == InstanceLock::State::kFailed) {
        platform_.ShowMessageBox(
            {std::u16string(kInstanceLockFailedText), build_.productName, MessageIcon::kError});
        return 1;
    }
    if (lock->state() == InstanceLock::State::kAlreadyRunning) {
        platform_.ShowMessageBox(
            {std::u16string(kAlreadyRunningText), build_.productName, MessageIcon::kInformation});
        return 0;
    }

    MarkTiming("step locked");
    if (platform_.ShowSplash(700, 450)) platform_.DrainUiEvents();
    MarkTiming("step splash-shown");

    // An empty key ends start-up before the runtime and update checks.
    const bool keyMissing = steps_.deviceKey().empty();
    MarkTiming("step device-key");
    if (keyMissing) {
        platform_.CloseSplash();
        platform_.ShowMessageBox(
            {std::u16string(kDeviceInfoText), build_.productName, MessageIcon::kError});
        return 1;
    }
    if (!steps_.ensureBrowserRuntime()) return 1;
    MarkTiming("step runtime-checked");

    const double runningVersion = ParseRunningVersion(build_.version);
    const bool updating = steps_.updateEndsRun(runningVersion, u"");
    MarkTiming("step version-checked");
    if (updating) return 0;

    steps_.registerScheme(platform_.ExecutablePath());
    MarkTiming("step scheme-registered");

    const LinkChoice choice = ChooseLinkCandidate(arguments, commandLine, build_.schemeName);
    const int exitCode = choice.mode == RunMode::kPlayer
                             ? RunPlayerMode(choice.candidate, runningVersion)
                             : RunInitMode();
    windows_.ReleaseBrowserHosts();
    if (steps_.setShutdownTarget) steps_.setShutdownTarget(nullptr);
    return exitCode;
}
