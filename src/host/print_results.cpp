/*
 * Turns a finished print into the single JSON message the page receives. PrintCompletionOutcome
 * ranks the engine's report: the four set-up error codes first, then any other failing code, then
 * the print status. PrintResultMessage maps that outcome to its fixed text. PrintCompletionOutcome
 * never returns kCancelled, so that outcome reaches PrintResultMessage only when a caller passes
 * it in directly.
 */
#include "host/print_results.h"

namespace WebView {

// Every text is a string literal, so the returned view points into static storage and stays valid
// after the call.
std::u16string_view PrintResultMessage(PrintOutcome outcome) {
    switch (outcome) {
        case PrintOutcome::kCancelled:
            return u"{\"type\":\"printResult\",\"status\":\"cancelled\"}";
        case PrintOutcome::kNoPrintEnvironment:
            return u"{\"type\":\"printResult\",\"status\":\"error\","
                   u"\"message\":\"Failed to create print environment\"}";
        case PrintOutcome::kNoPrintSettings:
            return u"{\"type\":\"printResult\",\"status\":\"error\","
                   u"\"message\":\"Failed to create print settings\"}";
        case PrintOutcome::kNoPrinterNameSetting:
            return u"{\"type\":\"printResult\",\"status\":\"error\","
                   u"\"message\":\"Failed to set printer name\"}";
        case PrintOutcome::kNoPrintApi:
            return u"{\"type\":\"printResult\",\"status\":\"error\","
                   u"\"message\":\"Print API not available\"}";
        case PrintOutcome::kPrintCallFailed:
            return u"{\"type\":\"printResult\",\"status\":\"error\","
                   u"\"message\":\"Print failed. Please check your printer.\"}";
        case PrintOutcome::kPrinterUnavailable:
            return u"{\"type\":\"printResult\",\"status\":\"error\","
                   u"\"message\":\"The selected printer is unavailable.\"}";
        case PrintOutcome::kSucceeded:
            return u"{\"type\":\"printResult\",\"status\":\"success\","
                   u"\"message\":\"Print job sent successfully.\"}";
        // kUnknownError breaks out to the shared error text below, as does any value outside the
        // listed enumerators.
        case PrintOutcome::kUnknownError:
            break;
    }
    return u"{\"type\":\"printResult\",\"status\":\"error\","
           u"\"message\":\"Print failed with unknown error.\"}";
}

PrintOutcome PrintCompletionOutcome(HResult errorCode, PrintStatus status) {
    // The set-up codes are matched before the Failed test, so each keeps its own outcome rather
    // than kPrintCallFailed. A code that is not failing, with any status besides kSucceeded and
    // kPrinterUnavailable, ends as kUnknownError.
    switch (errorCode) {
        case kNoPrintEnvironmentError:
            return PrintOutcome::kNoPrintEnvironment;
        case kNoPrintSettingsError:
            return PrintOutcome::kNoPrintSettings;
        case kNoPrinterNameSettingError:
            return PrintOutcome::kNoPrinterNameSetting;
        case kNoPrintApiError:
            return PrintOutcome::kNoPrintApi;
        default:
            break;
    }
    if (Failed(errorCode)) return PrintOutcome::kPrintCallFailed;
    switch (status) {
        case PrintStatus::kSucceeded:
            return PrintOutcome::kSucceeded;
        case PrintStatus::kPrinterUnavailable:
            return PrintOutcome::kPrinterUnavailable;
        default:
            return PrintOutcome::kUnknownError;
    }
}

}  // namespace WebView
