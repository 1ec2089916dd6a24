#pragma once
// One print request of a page: the printer dialog, then a silent print to the chosen printer of
// what the request should print (the page, the shown PDF document, or the requesting frame's
// document), then exactly one print result posted back to the page.

#include <functional>
#include <memory>
#include <string>

#include "host/browser_engine.h"

namespace WebView {

// Shows the printer dialog on the owner and returns the chosen printer, or empty when the user
// cancelled.
using PrinterChooser = std::function<std::u16string(ParentWindow owner)>;

// Prints a PDF document's every page to the named printer without any dialog, with the
// watermark text (when not empty) drawn over each page. The completion runs later on the UI
// thread, exactly once, as for BrowserWebView::PrintToPrinter.
using PdfDocumentPrinter =
    std::function<void(std::string pdfBytes, const std::u16string& printerName,
                       const std::u16string& watermarkText, PrintCompleted completed)>;

// Where the request came from and how documents are printed.
struct PrintRequestContext {
    std::u16string requestingFrameUri;  // empty: the top-level document asked
    std::u16string watermarkText;       // drawn over each page of a printed document
    PdfDocumentPrinter printPdf;        // empty: a shown PDF document prints as the page
};

// Does nothing without a web view. The web view is held for the whole request, so that a host
// released while its dialog is open (the dialog runs a nested loop) leaves nothing dangling. A
// request that arrives while a printer dialog of this process is still open is dropped, so that
// dialogs never stack. The print's completion keeps its own reference to the web view and posts the
// result to it. A document whose bytes cannot be had ends as a failed print.
void RunPrintRequest(std::shared_ptr<BrowserWebView> webView, ParentWindow owner,
                     const PrinterChooser& choosePrinter, const PrintRequestContext& context = {});

}  // namespace WebView
