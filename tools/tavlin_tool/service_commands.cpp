// device / version-check: this machine's device identity, and one version check as the player
// makes it at start.

#include "base/session_state.h"
#include "base/startup_rules.h"
#include "service/device_identity.h"
#include "tenant_profile.h"
#include "tool_command.h"
#include "update/version_check.h"
#include "util/text.h"

namespace {

// Prints both lines even when the device key is empty, then turns that empty key into exit code 1.
int PrintDevice(const std::vector<std::string>& args, ToolContext& context) {
    if (!args.empty()) return kToolUsage;
    const DeviceIdentity& identity = ProcessDeviceIdentity();
    context.out << "deviceKey=" << ToUtf8(identity.deviceKey)
                << "\ndeviceName=" << ToUtf8(identity.deviceName) << '\n';
    if (identity.deviceKey.empty()) {
        context.err << "tavlin-tool: no hardware fact of this machine could be read\n";
        return kToolFailed;
    }
    return kToolOk;
}

int CheckVersion(const std::vector<std::string>& args, ToolContext& context) {
    ToolOptions options;
    // Only --base is accepted; any other argument, or a repeated --base, is a usage error.
    if (!ParseToolOptions(args, {"--base"}, {}, options)) return kToolUsage;
    const std::string* base = options.Find("--base");
    // Platform hosts are judged against the chosen tenant's portal, as the player does.
    ProcessSession().portalAddress = FromUtf8(context.tenant.portalAddress);
    // Without --base an empty base is passed, which the usage text describes as the build's
    // default service.
    const VersionCheckResult result = CheckForUpdate(
        ParseRunningVersion(FromUtf8(tenant::kVersion)), base ? FromUtf8(*base) : u"");
    // The link comes from the service, so it goes through ToolOutputText. The exit code is 0
    // whatever the check reports.
    context.out << "updateAvailable=" << (result.updateAvailable ? "true" : "false")
                << "\nisRequired=" << (result.isRequired ? "true" : "false")
                << "\nlink=" << ToolOutputText(ToUtf8(result.link)) << '\n';
    return kToolOk;
}

const ToolCommandRegistrar kDevice(
    {{"device"}, "", "print this machine's device key and device name", PrintDevice});
const ToolCommandRegistrar kVersionCheck(
    {{"version-check"},
     "[--base URL]",
     "ask the version service (the build's default, or under URL) as the player does at start",
     CheckVersion});

}  // namespace
