#include "host/print_flow.h"

#include "host/print_results.h"

namespace WebView {

namespace {

// The printer dialog is modal and runs a nested UI loop, in which a page may ask to print
// again; only one dialog is shown at a time.
bool g_printerDialogOpen = false;

void PostOutcome(BrowserWebView& view, PrintOutcome outcome) {
    view.PostWebMessageAsJson(std::u16string(PrintResultMessage(outcome)));
}

}  // namespace

void RunPrintRequest(std::shared_ptr<BrowserWebView> webView, ParentWindow owner,
                     const PrinterChooser& choosePrinter) {
    if (!webView || g_printerDialogOpen) return;

    std::u16string printerName;
    g_printerDialogOpen = true;
    try {
        if (choosePrinter) printerName = choosePrinter(owner);
    } catch (...) {
        printerName.clear();
    }
    g_printerDialogOpen = false;

    if (printerName.empty()) {
        PostOutcome(*webView, PrintOutcome::kCancelled);
        return;
    }
    BrowserWebView& target = *webView;
    target.PrintToPrinter(printerName,
                          [view = std::move(webView)](HResult errorCode, PrintStatus status) {
                              PostOutcome(*view, PrintCompletionOutcome(errorCode, status));
                          });
}

}  // namespace WebView
