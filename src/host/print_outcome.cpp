/*
 * Maps a print outcome to a completion: success keeps the defaults, a missing printer gives kOk
 * with printer unavailable, and any other failure gives kFail, with each failure traced.
 */
#include "host/print_outcome.h"

#include <string>

#include "util/trace.h"

namespace WebView {

PrintCompletion CompletionOf(const Outcome<void>& outcome) {
    if (outcome) return {};
    const Failure& failure = outcome.Error();
    Trace("print: " + failure.code + ": " + failure.message);
    if (failure.code == kPrinterMissingCode) return {kOk, PrintStatus::kPrinterUnavailable};
    return {kFail, PrintStatus::kOtherError};
}

}  // namespace WebView
