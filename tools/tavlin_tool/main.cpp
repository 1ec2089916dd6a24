// tavlin-tool: support tool for links and diagnostic codes.
//   tavlin-tool [--tenant FILE] <command words> [arguments]
// Output is plain text, one field a line. Exit codes: 0 done, 1 failed, 2 usage.

#include <exception>
#include <iostream>
#include <optional>

#include "tenant_profile.h"
#include "tool_command.h"

namespace {

// Lists each registered command's words followed by its argument synopsis, with its summary
// indented on the next line.
void PrintUsage(std::ostream& out) {
    out << "usage: tavlin-tool [--tenant FILE] COMMAND [ARGUMENTS]\n"
           "       tavlin-tool --version\n"
           "  --tenant FILE  use this tenant profile instead of the build's\n"
           "commands:\n";
    for (const ToolCommand& command : ToolCommands()) {
        std::string words;
        for (const std::string& word : command.words) words += word + " ";
        out << "  " << words << command.arguments << "\n      " << command.summary << '\n';
    }
}

// The command whose words start the arguments (the longest match wins).
const ToolCommand* FindCommand(const std::vector<std::string>& args) {
    // A command matches when its words equal the first arguments, in order. With both "link" and
    // "link make" registered, "link make x" picks the two-word command. The strict comparison
    // keeps the first command found when two matches have the same length.
    const ToolCommand* best = nullptr;
    for (const ToolCommand& command : ToolCommands()) {
        if (command.words.size() > args.size()) continue;
        bool matches = true;
        for (std::size_t i = 0; i < command.words.size() && matches; ++i)
            matches = command.words[i] == args[i];
        if (matches && (!best || command.words.size() > best->words.size())) best = &command;
    }
    return best;
}

int Run(std::vector<std::string> args) {
    std::optional<std::string> tenantPath;
    // --tenant FILE may appear anywhere, but only once. The pair is erased and i is stepped back,
    // so the element that slides into position i is examined too.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--tenant") continue;
        // A trailing --tenant with no file, or a second --tenant, is a usage error.
        if (i + 1 >= args.size() || tenantPath) {
            PrintUsage(std::cerr);
            return kToolUsage;
        }
        tenantPath = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    // help and --version are recognised only as the single remaining argument, so "--tenant F
    // --version" also prints the version.
    if (args.size() == 1 && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
        PrintUsage(std::cout);
        return kToolOk;
    }
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
        std::cout << "tavlin-tool " << tenant::kVersion << '\n';
        return kToolOk;
    }
    const ToolCommand* command = FindCommand(args);
    if (!command) {
        PrintUsage(std::cerr);
        return kToolUsage;
    }

    // The profile is read only after a command has matched, so an unknown command is reported
    // before any error in the profile file.
    ToolTenant tenant;
    if (tenantPath) {
        std::string error;
        std::optional<ToolTenant> read = ReadToolTenant(*tenantPath, error);
        if (!read) {
            std::cerr << "tavlin-tool: " << error << '\n';
            return kToolFailed;
        }
        tenant = std::move(*read);
    } else {
        tenant = BuildToolTenant();
    }

    ToolContext context{tenant, std::cout, std::cerr};
    // The matched command words are dropped, so "link open L" passes just ["L"] to the handler.
    const std::vector<std::string> rest(
        args.begin() + static_cast<std::ptrdiff_t>(command->words.size()), args.end());
    const int code = command->run(rest, context);
    // When a handler returns the usage code, the full usage text follows its own output on stderr.
    if (code == kToolUsage) PrintUsage(std::cerr);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Any exception escaping Run prints its message and exits with the failure code.
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "tavlin-tool: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "tavlin-tool: unexpected failure\n";
    }
    return kToolFailed;
}
