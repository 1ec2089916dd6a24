#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "app/scheme_registration.h"
#include "platform/executable_path.h"
#include "tenant_profile.h"
#include "util/text.h"
#include "util/trace.h"

namespace {

namespace fs = std::filesystem;

fs::path XdgFolder(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return fs::path(home) / fallbackUnderHome;
}

// A mimeapps.list holds a few kilobytes; anything far larger is not one to rewrite at start.
constexpr std::uintmax_t kMaxMimeappsBytes = 1 << 20;

// Replaces the file in one step, so that a reader (or a second player process writing the
// same file) never sees it half written. A symbolic link is written through: its target is
// replaced and the link stays.
bool WriteFileAtomically(const fs::path& path, const std::string& content) {
    std::error_code error;
    fs::path file = path;
    if (fs::is_symlink(path, error)) {
        file = fs::weakly_canonical(path, error);
        if (error) return false;
    }
    fs::create_directories(file.parent_path(), error);
    const fs::path temporary = file.string() + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << content;
        if (!out.flush()) {
            out.close();
            fs::remove(temporary, error);
            return false;
        }
    }
    std::error_code renameError;
    fs::rename(temporary, file, renameError);
    if (!renameError) return true;
    fs::remove(temporary, error);
    return false;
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

// The whole text of a regular file of at most maxBytes; nothing when it is missing, not a
// regular file, too large or unreadable. An empty text for a file that does not exist.
std::optional<std::string> ReadSmallFile(const fs::path& file, std::uintmax_t maxBytes) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) return std::string();
    if (error || status.type() != fs::file_type::regular) return std::nullopt;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > maxBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file that shrank while being read is taken as read; one that grew past the limit or
    // failed to read is left alone.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return text;
}

bool RegisterUrlSchemeFiles(std::u16string_view scheme, std::u16string_view displayName,
                            const fs::path& executable) {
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

    // The default-handler choice is best effort: a list that cannot be read whole is left as
    // it is rather than replaced by one holding only this line.
    const fs::path mimeapps = config / "mimeapps.list";
    if (const auto text = ReadSmallFile(mimeapps, kMaxMimeappsBytes)) {
        WriteFileAtomically(mimeapps, WithDefaultSchemeHandler(*text, schemeText, fileName));
    }
    return true;
}

}  // namespace

// Registration never stops the start: any failure, thrown ones included, is only "not
// registered".
bool RegisterUrlScheme(std::u16string_view scheme, std::u16string_view displayName,
                       const std::filesystem::path& executable) {
    try {
        return RegisterUrlSchemeFiles(scheme, displayName, executable);
    } catch (...) {
        TraceCurrentException("register url scheme");
        return false;
    }
}
