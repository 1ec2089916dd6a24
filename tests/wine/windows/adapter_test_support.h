#pragma once
// Support for the Win32 adapter tests that run under Wine: starting this test program again as
// a second process (to play the second instance, the next start or the process that ends), and
// the loopback ports the Linux side of the run hands over through the environment.

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace wine_test {

struct ChildResult {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;  // what the child wrote to its standard output
};

// Runs this program with "--helper" and the arguments, waits at most timeoutMs for it to end
// and collects its standard output.
ChildResult RunHelper(const std::vector<std::wstring>& arguments, DWORD timeoutMs = 60000);

// The helper modes, run by main() when the first argument is "--helper"; the exit code is the
// helper's answer.
int RunHelperMode(int argc, wchar_t** argv);

// A port handed over by the Linux side in an environment variable; nothing when not set.
inline std::optional<int> PortFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::atoi(value);
}

}  // namespace wine_test
