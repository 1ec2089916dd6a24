#pragma once
// Printing a PDF document itself, page by page, to a named printer without any dialog, with a
// watermark text drawn over every page. Provided by the target's adapter.

#include <string>

#include "host/browser_engine.h"

namespace WebView {

// Every page of the document goes to the printer at its own size; the watermark (when not
// empty) is drawn over each page as the pages show it on screen: large, faint red, turned 30
// degrees anticlockwise, centred. The completion runs later on the UI thread, exactly once: a
// document that cannot be read gives a failing error code, a printer that is not there the
// printer-unavailable status.
void PrintPdfDocument(std::string pdfBytes, const std::u16string& printerName,
                      const std::u16string& watermarkText, PrintCompleted completed);

}  // namespace WebView
