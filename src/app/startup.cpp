/*
 * Runs the program from start to exit. It takes the single-instance lock, shows the splash,
 * requires a device key and the web-view runtime, runs a first update check and registers the URL
 * scheme. It then picks player mode for a link argument or the init screen otherwise. Blocking
 * network work in player mode runs through RunWhileUiResponds, so a window close during it returns
 * that exit code at once. The shutdown hook is installed first and removed last, after the browser
 * hosts are released.
 */
#include "app/startup.h"

#include "app/app_profile.h"
#include "app/executable_path.h"
#include "app/instance_lock.h"
#include "app/message_box.h"
#include "app/responsive_wait.h"
#include "app/runtime_check.h"
#include "app/scheme_registration.h"
#include "app/server_message_text.h"
#include "app/splash.h"
#include "app/startup_rules.h"
#include "app/startup_texts.h"
#include "diag/diagnostic_code.h"
#include "diag/diagnostic_dialog.h"
#include "links/scheme_link.h"
#include "service/device_identity.h"
#include "tenant_profile.h"
#include "ui/browser_windows.h"
#include "ui/init_screen.h"
#include "ui/player_window.h"
#include "ui/ui_loop.h"
#include "ui/ui_thread.h"
#include "update/update_flow.h"
#include "update/version_check.h"
#include "util/text.h"

namespace {

// True when an offered update was accepted or is mandatory: the program must end now.
bool RunVersionCheck(double currentVersion, const std::u16string& baseAddress) {
    const VersionCheckResult result = CheckForUpdate(currentVersion, baseAddress);
    if (!result.updateAvailable) return false;
    const std::u16string address =
        result.link.empty() ? FromUtf8(tenant::kDefaultUpdateAddress) : result.link;
    return RunUpdateFlow(result.isRequired, address, GetAppProfile());
}

int RunPlayerMode(const std::u16string& candidate, double currentVersion) {
    AppProfile& profile = GetAppProfile();
    AppWindow* window = CreatePlayerAppWindow();
    // Pending events are drained so that the new window paints before the blocking link request
    // starts.
    if (window) DrainUiEvents();

    // The content request may wait for the network up to its deadline: the window stays
    // responsive meanwhile and closing it ends the program at once.
    std::string errorCode;
    bool parsed = false;
    const std::optional<int> closed =
        RunWhileUiResponds([&] { parsed = ParseSchemeArgs(candidate, errorCode); });
    // A quit arrived during the request, so its result is ignored and the quit's exit code ends
    // the program.
    if (closed) return *closed;
    if (!parsed) {
        // The size test guards the substr(7) below, 7 being the length of "server:".
        if (errorCode.size() >= 7 && errorCode.rfind("server:", 0) == 0) {
            CloseSplash();
            const std::string_view message = std::string_view(errorCode).substr(7);
            // The program's own failures read English first; the platform's message as sent.
            ShowMessageBox({ServerMessageBoxText(message),
                            profile.productName + u" - " + std::u16string(kErrorWordArabic),
                            MessageIcon::kWarning, MessageButtons::kOk,
                            /*rightToLeft=*/!IsClientFailureText(message)});
            // A platform or client message ends the run here, with no update check and no player
            // window.
            return 1;
        }
        // Any other parse failure shows the diagnostic dialog and then carries on to the update
        // check and the player window.
        ShowDiagnosticDialog(kLinkErrorTitle, kLinkErrorMessage, kLinkErrorMessageArabic,
                             BuildDiagnosticCode(errorCode));
    }
    bool updating = false;
    // This second check runs against the profile's portal address; the start-up check used an
    // empty address.
    if (const std::optional<int> closedDuringCheck = RunWhileUiResponds(
            [&] { updating = RunVersionCheck(currentVersion, profile.portalAddress); }))
        return *closedDuringCheck;
    // The update flow has taken over, so the program exits with 0.
    if (updating) return 0;
    if (!CreatePlayerWindow(window)) return 1;
    return RunUiLoop();
}

int RunInitMode() {
    if (!CreateInitScreen()) {
        // A host that exists has reported its own failure already.
        if (!g_initHost)
            ShowMessageBox({std::u16string(kWindowCreationFailedText),
                            GetAppProfile().productName + u" - Startup Error",
                            MessageIcon::kError});
        return 1;
    }
    return RunUiLoop();
}

}  // namespace

// Once the shutdown hook is installed, a shutdown from any thread releases the browser hosts.
int RunPlayerProgram(const std::vector<std::u16string>& arguments) {
    AppProfile& profile = GetAppProfile();
    RecordUiThread();
    SetShutdownHook(&ReleaseHostsFromAnyThread);

    const std::u16string commandLine = JoinCommandLine(arguments);
    // The lock name hashes the product name with the full command line, so only an identical start
    // finds the lock taken.
    const auto lock = AcquireInstanceLock(InstanceHashHex(profile.productName, commandLine));
    if (lock->state() == InstanceLock::State::kFailed) {
        ShowMessageBox(
            {std::u16string(kInstanceLockFailedText), profile.productName, MessageIcon::kError});
        return 1;
    }
    if (lock->state() == InstanceLock::State::kAlreadyRunning) {
        ShowMessageBox(
            {std::u16string(kAlreadyRunningText), profile.productName, MessageIcon::kInformation});
        return 0;
    }

    if (ShowSplash(700, 450)) DrainUiEvents();

    if (DeviceKey().empty()) {
        CloseSplash();
        ShowMessageBox({std::u16string(kDeviceInfoText), profile.productName, MessageIcon::kError});
        return 1;
    }
    if (!EnsureWebViewRuntime()) return 1;

    const double currentVersion = ParseRunningVersion(profile.version);
    // The first update check uses an empty base address; a true result ends the run before any
    // window exists.
    if (RunVersionCheck(currentVersion, u"")) return 0;

    // The registration result is ignored, so a failure never stops the start.
    RegisterUrlScheme(profile.schemeName, FromUtf8(tenant::kSchemeDisplayName), ExecutablePath());

    const LinkChoice choice = ChooseLinkCandidate(arguments, commandLine, profile.schemeName);
    const int exitCode = choice.mode == RunMode::kPlayer
                             ? RunPlayerMode(choice.candidate, currentVersion)
                             : RunInitMode();
    // The hosts are released before the hook is removed, so a shutdown in between still finds
    // them.
    ReleaseBrowserHosts();
    SetShutdownHook(nullptr);
    return exitCode;
}
