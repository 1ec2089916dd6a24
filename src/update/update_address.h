#pragma once
// Small rules about the update's download address and about text embedded in the updater script.

#include <cstdint>
#include <string>
#include <string_view>

// Adds "_t=<seconds>" as the last query parameter, before any fragment, so that no cache between
// the program and the file store answers an old file. An empty address stays empty.
std::u16string AddCacheBuster(std::u16string_view address, std::int64_t nowSeconds);

// The current time in seconds since 1 January 1970 (UTC).
std::int64_t CurrentUnixSeconds();

// Doubles every apostrophe, so that the text can sit inside a PowerShell single-quoted literal.
std::u16string EscapePowerShellLiteral(std::u16string_view text);

// At least 8 characters, "https://" in any letter case, and a non-empty host.
bool IsHttpsAddress(std::u16string_view address);
