#include "host/pdf_document_print.h"
#include "host/print_flow.h"
#include "host/printer_dialog.h"
#include "host/printer_list.h"
#include "host/web_view_host.h"

// The print flow wired to this target's printer listing (CUPS), printer dialog (GTK) and PDF
// document printing (poppler). It lives with the adapters, which it calls, so that the portable
// flow and its tests need none.

namespace WebView {

std::u16string ShowPrinterDialog(ParentWindow owner) {
    return RunPrinterDialog(owner, ListPrinters());
}

void WebViewHost::ShowSystemPrintDialog() {
    PrintRequestContext context;
    context.requestingFrameUri = messageFrameUri_;
    context.watermarkText = documentWatermarkText;
    context.printPdf = &PrintPdfDocument;
    RunPrintRequest(webView, parentWindow, &ShowPrinterDialog, context);
}

}  // namespace WebView
