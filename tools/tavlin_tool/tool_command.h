#pragma once
// The support tool's command table. Each command file registers its commands with a
// ToolCommandRegistrar at namespace scope; the dispatcher in main.cpp finds them by their words
// ("link make", "diag read", "version-check"). A new command is one more .cpp file here.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tool_tenant.h"

// Exit codes: 0 done, 1 the operation failed, 2 the command line was not understood.
inline constexpr int kToolOk = 0;
inline constexpr int kToolFailed = 1;
inline constexpr int kToolUsage = 2;

struct ToolContext {
    const ToolTenant& tenant;
    std::ostream& out;  // results, one field a line
    std::ostream& err;  // errors and usage
};

struct ToolCommand {
    std::vector<std::string> words;  // e.g. {"link", "make"}
    std::string arguments;           // usage text after the words, e.g. "--token T ..."
    std::string summary;             // one line for the usage text
    // Runs with the arguments after the words; returns kToolUsage for arguments it does not
    // understand (the dispatcher then prints the usage).
    std::function<int(const std::vector<std::string>& args, ToolContext& context)> run;
};

void RegisterToolCommand(ToolCommand command);
const std::vector<ToolCommand>& ToolCommands();

struct ToolCommandRegistrar {
    explicit ToolCommandRegistrar(ToolCommand command) { RegisterToolCommand(std::move(command)); }
};

// Reads "--name value" options and "--flag" flags; false for anything else, a repeated option
// or a missing value.
struct ToolOptions {
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> flags;
    const std::string* Find(const std::string& name) const;
    bool Has(const std::string& flag) const;
};
// A value for one output line: every control character (C0, DEL and the C1 range) and the
// backslash are written as escapes (\n, \r, \t, \\, \xHH, \u0080..\u009f), so that text
// from a link or a server can neither forge a line of its own nor drive the terminal.
std::string ToolOutputText(std::string_view text);

bool ParseToolOptions(const std::vector<std::string>& args,
                      const std::vector<std::string>& valueNames,
                      const std::vector<std::string>& flagNames, ToolOptions& options);
