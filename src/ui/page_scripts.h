#pragma once
// The scripts the windows add to every document they show. Each is one self-contained function
// expression that runs when the document is created, guarded by a window global so that it
// runs once per document. They talk to the host only through plain-string web messages
// (window.chrome.webview.postMessage).

#include <string>
#include <string_view>

// A full-page dark loader with a spinner and a bilingual "Loading" line, from parse until the
// window's load event, and at most 5 s; once per page (frames only when they load on their own
// after the page).
extern const std::u16string_view kLoaderScript;

// Sends window.print(), Ctrl/Cmd+P and the print button to the host ("requestPrint") instead of
// the browser's own print, and blocks the save, save-as and open-file shortcuts.
extern const std::u16string_view kPrintRedirectScript;

// The watermark script around its text: the first part ends with the opening quote of a script
// string, the second part starts with the closing quote.
extern const std::u16string_view kWatermarkScriptHead;
extern const std::u16string_view kWatermarkScriptTail;

// A round print button in the lower right corner of PDF documents; kept on the page.
extern const std::u16string_view kPrintButtonScript;

// The init screen's floating, draggable navigation bar (Home, Back, Reload, Fullscreen) with
// its light loader; the position is kept in localStorage (tn_nx, tn_ny).
extern const std::u16string_view kNavigationBarScript;

// The watermark script for one content: the text, escaped for a single-quoted script string,
// between the two stored parts. Quotes, backslashes, line breaks and "</script>" in the text
// stay text.
std::u16string BuildWatermarkScript(std::u16string_view watermarkText);
