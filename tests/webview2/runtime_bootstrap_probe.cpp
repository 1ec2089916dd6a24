// Runs the runtime bootstrap with the real Windows calls on a machine without a runtime (Wine):
// the boxes are answered Yes/OK and recorded, the installer comes from the address given on the
// command line. Exit code 0 when the whole path went as it should: offer, progress, download
// into the temporary folder, the installer started and waited for, then the warning (no runtime
// appeared), the installer left in place and false returned.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/runtime_bootstrap_webview2.h"

namespace {

bool Exists(const std::u16string& path) {
    return GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str())) !=
           INVALID_FILE_ATTRIBUTES;
}

std::string Narrow(const std::u16string& text) {
    std::string narrow;
    for (char16_t unit : text) narrow.push_back(unit < 128 ? static_cast<char>(unit) : '?');
    return narrow;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: runtime_bootstrap_probe ADDRESS\n");
        return 2;
    }
    const std::u16string address(reinterpret_cast<const char16_t*>(argv[1]));
    std::vector<std::u16string> boxes;
    RuntimeBootstrapPorts ports = WindowsRuntimeBootstrapPorts();
    ports.showBox = [&boxes](const MessageBoxRequest& request) {
        boxes.push_back(request.caption);
        std::printf("box: %s\n", Narrow(request.caption).c_str());
        return request.buttons == MessageButtons::kYesNo ? MessageAnswer::kYes : MessageAnswer::kOk;
    };
    const std::u16string installer = ports.temporaryFolder() + kInstallerFileName;
    const std::u16string marker = ports.temporaryFolder() + u"installer-ran.txt";
    DeleteFileW(reinterpret_cast<const wchar_t*>(installer.c_str()));
    DeleteFileW(reinterpret_cast<const wchar_t*>(marker.c_str()));

    const bool available = BootstrapBrowserRuntime(ports, address);
    std::printf("available: %d, installer kept: %d, installer ran: %d\n", available,
                Exists(installer), Exists(marker));

    const std::vector<std::u16string> expected = {RuntimeOfferBox().caption,
                                                  RuntimeProgressBox().caption,
                                                  RuntimeInstallUnconfirmedBox().caption};
    return !available && boxes == expected && Exists(installer) && Exists(marker) ? 0 : 1;
}
