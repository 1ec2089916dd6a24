#pragma once
// The Windows updater: a PowerShell script written for each accepted update. It shows a small
// progress window, downloads the release (WebClient, then curl.exe), accepts it only when it is
// signed by the same certificate as the running executable, then starts it as an installer or
// replaces the executable in place (with a backup), relaunches the program and deletes itself.

#include <cstdint>
#include <string>
#include <string_view>

struct UpdaterJob;

// The script's text, lines separated by "\n". Every text is embedded as a single-quoted literal.
std::u16string BuildUpdaterScript(const UpdaterJob& job);

// The file's bytes: the UTF-16 little-endian byte-order mark, then the text in UTF-16 LE with
// every line ended by CR LF.
std::string EncodeUpdaterScriptFile(std::u16string_view script);

// "tavlin_updater_<pid>.ps1", created in the user's temporary folder.
std::u16string UpdaterScriptFileName(std::uint32_t processId);

// The command line that starts the script (hidden, without profile, execution policy bypassed).
std::u16string UpdaterCommandLine(std::u16string_view scriptPath);
