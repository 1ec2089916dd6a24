// The update flow wired to the process: its own executable, process id, clock, catalogue,
// message box, updater and browser.

#include "app/process_wiring.h"
#include "base/build_profile.h"
#include "platform/executable_path.h"
#include "update/update_address.h"
#include "update/update_flow.h"
#include "update/updater_launch.h"

// Builds the launch ports from process-wide calls and hands them to the three-argument
// LaunchUpdater; each lambda makes its call only when the launcher invokes it, so nothing is read
// up front.
bool LaunchUpdater(std::u16string_view address, std::u16string_view appName) {
    const UpdaterLaunchPorts ports{
        [] { return ExecutablePath(); }, [] { return CurrentProcessId(); },
        [] { return CurrentUnixSeconds(); }, [] { return LoadUpdateTexts(); },
        [](const UpdaterJob& job) { return StartUpdater(job); }};
    return LaunchUpdater(address, appName, ports);
}

bool RunUpdateFlow(bool isRequired, std::u16string_view address, const BuildProfile& profile) {
    const UpdateFlowPorts ports{
        [] { return LoadUpdateTexts(); },
        [](const MessageBoxRequest& request) { return ShowMessageBox(request); },
        [](std::u16string_view target, std::u16string_view appName) {
            // Resolves to the two-argument LaunchUpdater above, so the flow starts the updater
            // with this process's own ports.
            return LaunchUpdater(target, appName);
        },
        [](std::u16string_view target) { OpenAddressInBrowser(target); }};
    // Only the endProgram field of the flow's result reaches the caller; the rest of the result is
    // dropped here.
    return RunUpdateFlow(isRequired, address, profile, ports).endProgram;
}
