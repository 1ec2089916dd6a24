#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/executable_path.h"
#include "app/scheme_registration.h"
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

    const fs::path mimeapps = config / "mimeapps.list";
    WriteFileAtomically(mimeapps, WithDefaultSchemeHandler(ReadFile(mimeapps), schemeText, fileName));
    return true;
}
