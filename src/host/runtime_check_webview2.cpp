// The runtime check of the Windows program: find a WebView2 runtime, or offer to install one.

#include "host/runtime_bootstrap_webview2.h"
#include "host/runtime_check.h"
#include "platform/message_box.h"
#include "tenant_profile.h"
#include "util/scrambled.h"
#include "util/text.h"

BrowserRuntimeStatus QueryBrowserRuntime() {
    RuntimeBootstrapPorts ports = WindowsRuntimeBootstrapPorts();
    ports.showBox = &ShowMessageBox;
    BrowserRuntimeStatus status;
    status.available = BootstrapBrowserRuntime(
        ports, FromUtf8(UnscrambleToString(tenant::kRuntimeInstallerAddress)));
    if (const auto version = ports.availableVersion(std::nullopt))
        status.version = ToUtf8(*version);
    // Every way to a missing runtime has shown its box already, or the user declined.
    status.userInformed = !status.available;
    if (!status.available) status.problem = "WebView2 Runtime is not installed.";
    return status;
}
