// How a printing adapter's outcome becomes the print port's code and status.

#include "host/print_outcome.h"

#include <gtest/gtest.h>

namespace WebView {
namespace {

// A successful Outcome<void> gives kOk and kSucceeded. A failure with kPrinterMissingCode still
// gives kOk, so it is reported through the kPrinterUnavailable status. Any other failure code
// gives kFail with kOtherError, whatever its message, even an empty one.
TEST(PrintOutcome, MissingPrinterIsUnavailableAndOtherFailuresFail) {
    struct Case {
        const char* name;
        Outcome<void> outcome;
        HResult code;
        PrintStatus status;
    };
    const Case cases[] = {
        {"printed", Outcome<void>(), kOk, PrintStatus::kSucceeded},
        {"printer missing", Fail(std::string(kPrinterMissingCode), "no such queue"), kOk,
         PrintStatus::kPrinterUnavailable},
        {"print failed", Fail("print-failed", "backend refused"), kFail, PrintStatus::kOtherError},
        {"unreadable document", Fail("pdf-unreadable", ""), kFail, PrintStatus::kOtherError},
    };
    for (const Case& c : cases) {
        const PrintCompletion completion = CompletionOf(c.outcome);
        EXPECT_EQ(completion.code, c.code) << c.name;
        EXPECT_EQ(completion.status, c.status) << c.name;
    }
}

}  // namespace
}  // namespace WebView
