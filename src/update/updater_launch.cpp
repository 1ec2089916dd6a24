/*
 * Turns an accepted update into an UpdaterJob from the injected ports and hands it to
 * startUpdater, after rejecting non-https addresses and an unknown executable path, and adds the
 * cache buster to the address the job carries.
 */
#include "update/updater_launch.h"

#include "update/update_address.h"

bool LaunchUpdater(std::u16string_view address, std::u16string_view appName,
                   const UpdaterLaunchPorts& ports) {
    if (!IsHttpsAddress(address)) return false;
    UpdaterJob job;
    job.executablePath = ports.executablePath();
    if (job.executablePath.empty()) return false;
    job.processId = ports.processId();
    job.downloadAddress = AddCacheBuster(address, ports.nowSeconds());
    job.appName = std::u16string(appName);
    job.texts = FormUpdaterWindowTexts(ports.loadTexts());
    return ports.startUpdater(job);
}
