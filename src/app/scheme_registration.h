#pragma once
// Registers the program as the handler of the tenant's URL scheme for the current user, so that
// portal links start it with the link as its first argument. Written on every start; no prompt.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Desktop-entry file name of the scheme handler, e.g. "tavlin-pelnor.desktop".
std::string SchemeDesktopFileName(std::string_view scheme);

// One Exec argument by the desktop-entry rules: when it holds a reserved character (or is
// empty), in double quotes with " ` $ \ escaped by a backslash; then backslashes doubled again
// for the file's string escaping, and % written as %%.
std::string QuoteDesktopExecArgument(std::string_view argument);

// The whole desktop entry: name, Exec with the quoted executable and %u, icon, scheme MIME type.
std::string SchemeDesktopEntry(std::string_view scheme, std::string_view displayName,
                               const std::filesystem::path& executable,
                               const std::filesystem::path& icon);

// Desktop-entry file name of the app-menu entry, e.g. "net.nortwise.tavlin.pelnor.desktop" (the
// packages install theirs under the same name).
std::string LauncherDesktopFileName(std::string_view scheme);

// The visible app-menu entry that opens the init screen: product name, Exec with the quoted
// executable (no link argument), icon, category Education.
std::string LauncherDesktopEntry(std::string_view productName,
                                 const std::filesystem::path& executable,
                                 const std::filesystem::path& icon);

// True when a desktop entry of that file name lies in the applications folder of any of the
// given data folders (XDG_DATA_DIRS: the system-wide installation's entries).
bool DesktopEntryInstalledIn(const std::vector<std::filesystem::path>& dataFolders,
                             std::string_view fileName);

// mimeapps.list text with "x-scheme-handler/<scheme>=<desktop file>" set in
// [Default Applications]; every other line is kept as it was.
std::string WithDefaultSchemeHandler(std::string_view mimeappsText, std::string_view scheme,
                                     std::string_view desktopFileName);

// Writes the registration (platform adapter). True when the handler entry was written; the
// default-handler choice is best effort. On Linux it also writes the app-menu entry for the
// user when no system-wide installation provides one (a per-user installation).
bool RegisterUrlScheme(std::u16string_view scheme, std::u16string_view displayName,
                       const std::filesystem::path& executable);
