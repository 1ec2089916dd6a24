#include "host/print_flow.h"
#include "host/printer_dialog.h"
#include "host/printer_list.h"
#include "host/web_view_host.h"

// The print flow over this target's printer listing (print spooler) and printer dialog (Win32):
// the print dialog the program's hosts get.

namespace WebView {

std::u16string ShowPrinterDialog(ParentWindow owner) {
    return RunPrinterDialog(owner, ListPrinters());
}

void SystemPrintDialog(WebViewHost& host) {
    RunPrintRequest(host.webView, host.parentWindow, &ShowPrinterDialog);
}

}  // namespace WebView
