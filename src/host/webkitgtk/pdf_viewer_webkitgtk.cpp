// The engine's PDF viewer (a pdf.js page in a frame of the document) gets the document's bytes
// in one message, posted as soon as the viewer's page has loaded. The viewer may still be
// setting itself up then (it loads its texts first); the document is then opened into a viewer
// that has nowhere to show it, and the student would look at an empty viewer for good. This
// script keeps a copy of the bytes that arrive that early and, once the viewer is ready, opens
// them again if the first opening showed nothing.

#include "host/webkitgtk/webkitgtk_engine.h"

namespace WebView::WebKitGtk {

extern const char kPdfViewerOpenGuardScript[];
const char kPdfViewerOpenGuardScript[] = R"JS((function () {
  if (location.protocol !== 'webkit-pdfjs-viewer:') return;
  window.addEventListener('message', function (event) {
    var message = event.data;
    if (!message || message.message !== 'open-pdf' || !(message.data instanceof ArrayBuffer))
      return;
    var app = window.PDFViewerApplication;
    if (!app || app.initialized) return;
    // Copied before the viewer takes the bytes: opening hands them to its worker.
    var early = message.data.slice(0);
    app.initializedPromise.then(function () {
      var task = app.pdfLoadingTask;
      return (task ? task.promise : Promise.resolve()).then(null, function () {});
    }).then(function () {
      if (app.pdfViewer && app.pdfViewer.pdfDocument) return;
      app.open({ data: early });
    });
  }, true);
})();)JS";

}  // namespace WebView::WebKitGtk
