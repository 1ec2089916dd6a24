#pragma once
// What one print request prints. A PDF document shown in the browser's own viewer is printed
// from its bytes, page by page (printing the page would print the viewer's toolbar and one
// screen of it); a request from a frame prints that frame's document on its own (printing the
// page would print only the page around it); anything else prints the page as shown.

#include <string>
#include <string_view>

#include "host/browser_engine.h"

namespace WebView {

enum class PrintSourceKind {
    kPage,      // the top-level page as shown
    kDocument,  // the top-level document's bytes, a PDF
    kFrame,     // the requesting frame's document, loaded on its own
};

struct PrintSource {
    PrintSourceKind kind = PrintSourceKind::kPage;
    std::u16string frameUri;  // kFrame: the document to print
};

// True for the PDF media types ("application/pdf", "application/x-pdf"), in any letter case
// and with or without parameters.
bool IsPdfMediaType(std::string_view mimeType);

// shown: the top-level document; requestingFrameUri: the frame that asked (empty: the top).
// Only http and https frames are printed on their own: the engine's own frames (the PDF viewer)
// and about: or data: frames have no document to load again.
PrintSource ChoosePrintSource(const ShownDocument& shown, std::u16string_view requestingFrameUri);

}  // namespace WebView
