#include "host/pdf_document_print.h"
#include "host/print_flow.h"
#include "host/printer_dialog.h"
#include "host/printer_list.h"
#include "host/web_view_host.h"

// The print flow over this target's printer listing (CUPS), printer dialog (GTK) and PDF
// document printing (poppler): the print dialog the program's hosts get.

namespace WebView {

std::u16string ShowPrinterDialog(ParentWindow owner) {
    return RunPrinterDialog(owner, ListPrinters());
}

void SystemPrintDialog(WebViewHost& host) {
    PrintRequestContext context;
    context.requestingFrameUri = host.MessageFrameUri();
    context.watermarkText = host.documentWatermarkText;
    context.printPdf = &PrintPdfDocument;
    RunPrintRequest(host.webView, host.parentWindow, &ShowPrinterDialog, context);
}

}  // namespace WebView
