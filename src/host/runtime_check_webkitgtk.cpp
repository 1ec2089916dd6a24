/*
 * Checks the linked WebKitGTK on Linux. The version comes from the library's own version calls,
 * and the engine is available only when the web process helper beside the loaded library exists
 * and is executable.
 */
#include <dlfcn.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "host/runtime_check.h"

namespace {

// The engine runs pages in helper processes installed beside its library
// (<libdir>/webkit2gtk-4.1/WebKitWebProcess); without them no page can show.
std::filesystem::path WebProcessPath() {
    Dl_info info{};
    // dladdr on a WebKit function gives the path of the shared object actually loaded, so the
    // helper is looked for beside that file rather than in a fixed folder.
    if (dladdr(reinterpret_cast<void*>(&webkit_get_major_version), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path() / "webkit2gtk-4.1" /
           "WebKitWebProcess";
}

}  // namespace

BrowserRuntimeStatus QueryBrowserRuntime() {
    BrowserRuntimeStatus status;
    status.version = std::to_string(webkit_get_major_version()) + "." +
                     std::to_string(webkit_get_minor_version()) + "." +
                     std::to_string(webkit_get_micro_version());
    const auto helper = WebProcessPath();
    if (helper.empty()) {
        status.problem = "The WebKitGTK library could not be located.";
    } else if (access(helper.c_str(), X_OK) != 0) {
        status.problem = "Missing: " + helper.string();
    } else {
        status.available = true;
    }
    return status;
}
