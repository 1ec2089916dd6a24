/*
 * Runs one print request: the printer dialog, a choice of what to print, then a silent print whose
 * result is posted to the page as a JSON message. RunPrintRequest guards the dialog with a
 * process-wide flag, then takes the document path (bytes fetched and handed to printPdf), the
 * frame path or the page path. Each path ends through PostCompletion or a direct PostOutcome.
 */
#include "host/print_flow.h"

#include "host/print_results.h"
#include "host/print_source.h"
#include "util/trace.h"

namespace WebView {

namespace {

// The printer dialog is modal and runs a nested UI loop, in which a page may ask to print
// again; only one dialog is shown at a time.
bool g_printerDialogOpen = false;

void PostOutcome(BrowserWebView& view, PrintOutcome outcome) {
    view.PostWebMessageAsJson(std::u16string(PrintResultMessage(outcome)));
}

// The completion owns a shared reference to the view, so the result is posted even after the
// caller has let go of it.
PrintCompleted PostCompletion(std::shared_ptr<BrowserWebView> view) {
    return [view = std::move(view)](HResult errorCode, PrintStatus status) {
        PostOutcome(*view, PrintCompletionOutcome(errorCode, status));
    };
}

void PrintDocument(std::shared_ptr<BrowserWebView> webView, const std::u16string& printerName,
                   const PrintRequestContext& context) {
    BrowserWebView& target = *webView;
    target.GetDocumentData([view = std::move(webView), printerName,
                            watermark = context.watermarkText,
                            printPdf = context.printPdf](std::optional<std::string> bytes) mutable {
        // Missing or empty bytes end as a failed print call, and printPdf is never called.
        if (!bytes || bytes->empty()) {
            PostOutcome(*view, PrintOutcome::kPrintCallFailed);
            return;
        }
        printPdf(std::move(*bytes), printerName, watermark, PostCompletion(std::move(view)));
    });
}

}  // namespace

void RunPrintRequest(std::shared_ptr<BrowserWebView> webView, ParentWindow owner,
                     const PrinterChooser& choosePrinter, const PrintRequestContext& context) {
    if (!webView || g_printerDialogOpen) return;

    std::u16string printerName;
    // The flag is cleared even when the chooser throws, because the exception is caught and
    // treated as a cancel.
    g_printerDialogOpen = true;
    try {
        if (choosePrinter) printerName = choosePrinter(owner);
    } catch (...) {
        TraceCurrentException("choose printer");
        printerName.clear();
    }
    g_printerDialogOpen = false;

    if (printerName.empty()) {
        PostOutcome(*webView, PrintOutcome::kCancelled);
        return;
    }
    const PrintSource source =
        ChoosePrintSource(webView->CurrentDocument(), context.requestingFrameUri);
    BrowserWebView& target = *webView;
    // A document source without printPdf prints as the page.
    if (source.kind == PrintSourceKind::kDocument && context.printPdf) {
        PrintDocument(std::move(webView), printerName, context);
    } else if (source.kind == PrintSourceKind::kFrame) {
        target.PrintAddressToPrinter(source.frameUri, printerName,
                                     PostCompletion(std::move(webView)));
    } else {
        target.PrintToPrinter(printerName, PostCompletion(std::move(webView)));
    }
}

}  // namespace WebView
