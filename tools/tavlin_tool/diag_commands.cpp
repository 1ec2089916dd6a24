// diag read / make: reverse a diagnostic code, or build one on this machine.

#include "app/process_wiring.h"
#include "diag/diagnostic_code.h"
#include "tool_command.h"

namespace {

// Expects exactly one argument, the code. A failed read prints the reader's error on stderr and
// returns the failure code.
int ReadCode(const std::vector<std::string>& args, ToolContext& context) {
    if (args.size() != 1) return kToolUsage;
    std::string error;
    const std::optional<DiagnosticRecord> record = ReadDiagnosticCode(args[0], error);
    if (!record) {
        context.err << "tavlin-tool: " << error << '\n';
        return kToolFailed;
    }
    context.out << "ts=" << record->ts << "\nmk=" << record->mk << "\nreason=" << record->reason
                << '\n';
    return kToolOk;
}

// Builds the code from the given reason on this machine; with one argument this always succeeds.
int MakeCode(const std::vector<std::string>& args, ToolContext& context) {
    if (args.size() != 1) return kToolUsage;
    context.out << BuildDiagnosticCode(args[0]) << '\n';
    return kToolOk;
}

// Each registrar pairs the command words, the argument synopsis and the summary shown in the usage
// listing with the function to run.
const ToolCommandRegistrar kRead(
    {{"diag", "read"}, "CODE", "reverse a diagnostic code: ts=, mk=, reason=", ReadCode});
const ToolCommandRegistrar kMake(
    {{"diag", "make"}, "REASON", "print a diagnostic code built on this machine", MakeCode});

}  // namespace
