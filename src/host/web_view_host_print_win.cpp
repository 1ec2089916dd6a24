#include "host/print_flow.h"
#include "host/printer_dialog.h"
#include "host/printer_list.h"
#include "host/web_view_host.h"

// The print flow wired to this target's printer listing (print spooler) and printer dialog (Win32).
// It lives with the adapters, which it calls, so that the portable flow and its tests need none.

namespace WebView {

std::u16string ShowPrinterDialog(ParentWindow owner) {
    return RunPrinterDialog(owner, ListPrinters());
}

void WebViewHost::ShowSystemPrintDialog() {
    RunPrintRequest(webView, parentWindow, &ShowPrinterDialog);
}

}  // namespace WebView
