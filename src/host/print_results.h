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

// Error codes with which an engine reports, through the print completion, that it could not
// even set up the silent print (an engine without print environment, print settings, printer
// name setting or silent print call). Any other failing code is a failed print.
inline constexpr HResult kNoPrintEnvironmentError = static_cast<HResult>(0x80040301u);
inline constexpr HResult kNoPrintSettingsError = static_cast<HResult>(0x80040302u);
inline constexpr HResult kNoPrinterNameSettingError = static_cast<HResult>(0x80040303u);
inline constexpr HResult kNoPrintApiError = static_cast<HResult>(0x80040304u);

// The message text of an outcome, exactly as the page receives it.
std::u16string_view PrintResultMessage(PrintOutcome outcome);

// The outcome of a finished print: the set-up errors above, then any other failing error code,
// then the print status.
PrintOutcome PrintCompletionOutcome(HResult errorCode, PrintStatus status);

}  // namespace WebView
