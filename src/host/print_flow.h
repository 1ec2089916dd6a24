#pragma once
// One print request of a page: the printer dialog, then a silent print of the current page to
// the chosen printer, then exactly one print result posted back to the page.

#include <functional>
#include <memory>
#include <string>

#include "host/browser_engine.h"

namespace WebView {

// Shows the printer dialog on the owner and returns the chosen printer, or empty when the user
// cancelled.
using PrinterChooser = std::function<std::u16string(ParentWindow owner)>;

// Does nothing without a web view. The web view is held for the whole request, so that a host
// released while its dialog is open (the dialog runs a nested loop) leaves nothing dangling. A
// request that arrives while a printer dialog of this process is still open is dropped, so that
// dialogs never stack. The print's completion keeps its own reference to the web view and posts the
// result to it.
void RunPrintRequest(std::shared_ptr<BrowserWebView> webView, ParentWindow owner,
                     const PrinterChooser& choosePrinter);

}  // namespace WebView
