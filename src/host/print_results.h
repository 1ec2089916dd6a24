#pragma once
// The print results the host posts to the page (as JSON, so the page receives an object of
// type "printResult"). Every print request ends in exactly one of them.

#include <string_view>

#include "host/browser_engine.h"
#include "host/hresult.h"

namespace WebView {

enum class PrintOutcome {
    kCancelled,             // the printer dialog was cancelled or closed
    kNoPrintEnvironment,    // the engine offers no print environment
    kNoPrintSettings,       // print settings could not be created
    kNoPrinterNameSetting,  // the settings cannot take a printer name
    kNoPrintApi,            // the web view cannot print silently
    kPrintCallFailed,       // the print completed with a failing error code
    kPrinterUnavailable,    // the chosen printer is missing or offline
    kSucceeded,             // the job was handed to the printer
    kUnknownError,          // any other print status
};

// The message text of an outcome, exactly as the page receives it.
std::u16string_view PrintResultMessage(PrintOutcome outcome);

// The outcome of a finished print: a failing error code first, then the print status.
PrintOutcome PrintCompletionOutcome(HResult errorCode, PrintStatus status);

}  // namespace WebView
