#pragma once
// The pure decisions of start-up: run mode from the command line, the per-mode instance name,
// the running version as a number and the operating-system generation.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class RunMode { kInit, kPlayer };

struct LinkChoice {
    std::u16string candidate;  // handed to the link parser unchanged
    RunMode mode = RunMode::kInit;
};

// arguments: the argument vector after the program name; commandLine: the raw text after the
// program (on Linux, the arguments joined by single spaces). The first argument is the
// candidate; when it is empty and the text holds "<scheme>:" (case-sensitive), the whole text
// is. Player mode when the lower-cased candidate contains "<scheme>:".
LinkChoice ChooseLinkCandidate(const std::vector<std::u16string>& arguments,
                               std::u16string_view commandLine, std::u16string_view scheme);

// The command-line text the way the Windows entry point receives it: arguments joined by
// single spaces.
std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments);

// "|player" for any non-empty command-line text, "|init" otherwise (coarser than the run mode).
std::u16string InstanceKeySuffix(std::u16string_view commandLine);

// 64-bit hash of productName + suffix over lower-cased UTF-16 units.
std::uint64_t InstanceKeyHash(std::u16string_view key);

// "Local\TavlinPlayer.WebView2." followed by the hash in lower-case hex without leading zeros.
std::u16string InstanceMutexName(std::u16string_view productName, std::u16string_view commandLine);

// The hash part of InstanceMutexName, for lock files named after it.
std::string InstanceHashHex(std::u16string_view productName, std::u16string_view commandLine);

// Leading blanks skipped, longest decimal floating-point prefix ("4.17.0" gives 4.17);
// 3.0 when there is none or it is out of range.
double ParseRunningVersion(std::u16string_view version);

// The same number rule on a narrow text: false when there is no such prefix or it is out of
// range (value is then left unchanged).
bool ParseLeadingDecimal(std::string_view text, double& value);

// 11 or 10 for major > 9 (build 22000 splits them), 7 or 8 for major 6, -1 otherwise.
int WindowsGenerationFromVersion(unsigned major, unsigned minor, unsigned build);
