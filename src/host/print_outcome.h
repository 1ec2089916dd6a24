#pragma once
// How a silent print's outcome reaches the print port's completion: printing adapters decide
// success or a failure with a reason, and this one place turns that into the port's code and
// status, tracing the reason.

#include <string_view>

#include "host/browser_engine.h"
#include "util/outcome.h"

namespace WebView {

// The failure code of a printer that is not there (it ends as "printer unavailable", which is
// not an error of the print itself).
inline constexpr std::string_view kPrinterMissingCode = "printer-missing";

struct PrintCompletion {
    HResult code = kOk;
    PrintStatus status = PrintStatus::kSucceeded;
};

// Succeeded, printer unavailable (kPrinterMissingCode), or any other failure.
PrintCompletion CompletionOf(const Outcome<void>& outcome);

}  // namespace WebView
