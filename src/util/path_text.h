#pragma once
// File paths to and from the text types of the core. A path's native form differs per target
// (UTF-8 bytes on Linux, UTF-16 on Windows); path::string() would give the Windows ANSI code
// page there, so core code converts only through these.

#include <filesystem>
#include <string>
#include <string_view>

// The path as UTF-8 text.
std::string PathToUtf8(const std::filesystem::path& path);
// A path from UTF-8 text.
std::filesystem::path PathFromUtf8(std::string_view text);
// The path as UTF-16 text.
std::u16string PathToWide(const std::filesystem::path& path);
// A path from UTF-16 text; an unpaired surrogate becomes U+FFFD rather than failing.
std::filesystem::path PathFromWide(std::u16string_view text);
