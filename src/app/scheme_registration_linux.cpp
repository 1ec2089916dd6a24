#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "app/executable_path.h"
#include "app/scheme_registration.h"
#include "tenant_profile.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

fs::path XdgFolder(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return fs::path(home) / fallbackUnderHome;
}

// Replaces the file in one step, so that a reader (or a second player process writing the
// same file) never sees it half written.
bool WriteFileAtomically(const fs::path& file, const std::string& content) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    const fs::path temporary = file.string() + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << content;
        if (!out.flush()) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, file, error);
    if (error) fs::remove(temporary, error);
    return !error;
}

// The system-wide data folders (XDG_DATA_DIRS, absolute entries only), by default
// /usr/local/share and /usr/share.
std::vector<fs::path> SystemDataFolders() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    const std::string text = value && *value ? value : "/usr/local/share/:/usr/share/";
    std::vector<fs::path> folders;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        const std::string folder = text.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
        start = end + 1;
    }
    return folders;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

bool RegisterUrlScheme(std::u16string_view scheme, std::u16string_view displayName,
                       const std::filesystem::path& executable) {
    const fs::path applications = XdgFolder("XDG_DATA_HOME", ".local/share") / "applications";
    const fs::path config = XdgFolder("XDG_CONFIG_HOME", ".config");
    if (applications.empty() || config.empty() || executable.empty()) return false;

    const std::string schemeText = ToUtf8(scheme);
    const std::string fileName = SchemeDesktopFileName(schemeText);
    const fs::path icon = executable.parent_path() / "resources" / "icon.png";
    std::error_code error;
    const bool iconExists = fs::exists(icon, error);
    if (!WriteFileAtomically(applications / fileName,
                             SchemeDesktopEntry(schemeText, ToUtf8(displayName), executable,
                                                iconExists ? icon : fs::path())))
        return false;

    // A per-user installation has no system-wide app-menu entry: the user gets one of their
    // own, pointing at this executable wherever it was unpacked.
    const std::string launcher = LauncherDesktopFileName(schemeText);
    if (!DesktopEntryInstalledIn(SystemDataFolders(), launcher)) {
        WriteFileAtomically(
            applications / launcher,
            LauncherDesktopEntry(tenant::kProductName, executable, iconExists ? icon : fs::path()));
    }

    const fs::path mimeapps = config / "mimeapps.list";
    WriteFileAtomically(mimeapps, WithDefaultSchemeHandler(ReadFile(mimeapps), schemeText, fileName));
    return true;
}
