/*
 * Builds the set of start-up steps by binding each one to this process's own adapters: the device
 * key, the web-view runtime check, the update check, URL scheme registration, link parsing, the
 * link-failure dialog, the responsive wait and web-view host creation. The steps share one piece
 * of state, the shutdown target. setShutdownTarget stores it, and the shutdown hook reads it
 * through ReleaseShutdownTarget.
 */
#include "app/process_wiring.h"

#include <atomic>

#include "app/responsive_wait.h"
#include "app/scheme_registration.h"
#include "diag/diagnostic_dialog.h"
#include "host/runtime_check.h"
#include "service/device_identity.h"
#include "tenant_profile.h"
#include "update/version_check.h"
#include "util/text.h"

namespace {

// The windows whose hosts the diagnostic dialog releases before the process ends; the dialog
// may end the process from any thread, so the pointer is atomic.
std::atomic<BrowserWindows*> g_shutdownTarget{nullptr};

void ReleaseShutdownTarget() {
    // The pointer is loaded once into a local, so a target cleared concurrently is either released
    // whole or skipped as null, never read half-way.
    if (BrowserWindows* windows = g_shutdownTarget.load()) windows->ReleaseHostsFromAnyThread();
}

bool UpdateEndsRun(double runningVersion, const std::u16string& baseAddress) {
    const VersionCheckResult result = CheckForUpdate(runningVersion, baseAddress);
    if (!result.updateAvailable) return false;
    // An update offered without a link falls back to the tenant's default update address.
    const std::u16string address =
        result.link.empty() ? FromUtf8(tenant::kDefaultUpdateAddress) : result.link;
    // True from the update flow means the run must end now.
    return RunUpdateFlow(result.isRequired, address, TheBuildProfile());
}

}  // namespace

StartupSteps ProcessStartupSteps() {
    StartupSteps steps;
    steps.deviceKey = [] { return DeviceKey(); };
    steps.ensureBrowserRuntime = [] { return EnsureWebViewRuntime(); };
    steps.updateEndsRun = &UpdateEndsRun;
    steps.registerScheme = [](const std::filesystem::path& executable) {
        RegisterUrlScheme(TheBuildProfile().schemeName, FromUtf8(tenant::kSchemeDisplayName),
                          executable);
    };
    steps.parseLink = [](const std::u16string& payload, std::string& errorCode) {
        return ParseSchemeArgs(payload, errorCode);
    };
    steps.showLinkFailure = [](const std::string& errorCode) {
        ShowDiagnosticDialog(kLinkErrorTitle, kLinkErrorMessage, kLinkErrorMessageArabic,
                             BuildDiagnosticCode(errorCode));
    };
    steps.runWhileUiResponds = [](const std::function<void()>& work) {
        return RunWhileUiResponds(work);
    };
    steps.setShutdownTarget = [](BrowserWindows* windows) {
        // The pointer is stored before the hook is installed, so a hook that fires right away
        // already sees these windows; passing null also removes the hook.
        g_shutdownTarget = windows;
        SetShutdownHook(windows ? &ReleaseShutdownTarget : nullptr);
    };
    steps.makeHost = [] { return std::make_unique<WebView::WebViewHost>(); };
    return steps;
}
