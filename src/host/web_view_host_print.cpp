#include "host/print_flow.h"
#include "host/printer_dialog.h"
#include "host/printer_list.h"
#include "host/web_view_host.h"

// The parts of printing that reach the target's adapters (printer listing, printer dialog)
// live here, apart from the flow itself, so that tests of the flow need no adapter.

namespace WebView {

std::u16string ShowPrinterDialog(ParentWindow owner) {
    return RunPrinterDialog(owner, ListPrinters());
}

void WebViewHost::ShowSystemPrintDialog() {
    RunPrintRequest(webView, parentWindow, &ShowPrinterDialog);
}

}  // namespace WebView
