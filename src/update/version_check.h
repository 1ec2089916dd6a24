#pragma once
// The version check: asks the platform for its newest release and decides whether it is newer
// than the running one and whether installing it is mandatory. Every failure counts as no update.

#include <string>
#include <string_view>

class PlatformHttpClient;

struct VersionCheckResult {
    bool updateAvailable = false;
    bool isRequired = false;  // meaningful only with updateAvailable
    std::u16string link;      // download address from the answer; empty when none
};

// The address asked: the normalised base followed by the version path, or the build's default
// version address when the base is empty.
std::u16string VersionCheckAddress(std::u16string_view baseAddress);

// Reads a version answer body: a JSON object with "version" (number or numeric text, compared as
// a decimal), "is_required" (the number 1, fraction dropped, or the text "1") and "link" (text).
VersionCheckResult ReadVersionAnswer(std::string_view body, double runningVersion);

// GET of the version address through the given client; no update unless the answer is 2xx.
VersionCheckResult CheckForUpdate(PlatformHttpClient& client, double runningVersion,
                                  std::u16string_view baseAddress);

// The same through the process's shared client.
VersionCheckResult CheckForUpdate(double runningVersion, std::u16string_view baseAddress);
