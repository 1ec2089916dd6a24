/*
 * Builds the ordered lists of scripts the windows inject into each document, and decides which
 * player contents are shown at their own address. Every player content gets the loader and the
 * print redirect first, and any extra script follows them.
 */
#include "ui/window_documents.h"

#include "ui/page_scripts.h"

namespace {

bool IsPdfDocument(const std::u16string& contentType) {
    return contentType == u"pdf" || contentType == u"pdf_url";
}

}  // namespace

std::vector<std::u16string> InitScreenDocumentScripts() {
    return {std::u16string(kPrintRedirectScript), std::u16string(kNavigationBarScript)};
}

// Only "url_direct" gets its own script, and only when that script is non-empty. "pdf" and
// "pdf_url" get the watermark and then the print button. Any other type keeps just the two base
// scripts.
std::vector<std::u16string> PlayerDocumentScripts(const std::u16string& contentType,
                                                  const std::u16string& contentScript,
                                                  const std::u16string& watermarkText) {
    std::vector<std::u16string> scripts = {std::u16string(kLoaderScript),
                                           std::u16string(kPrintRedirectScript)};
    if (contentType == u"url_direct") {
        if (!contentScript.empty()) scripts.push_back(WrapPageScript(contentScript));
    } else if (IsPdfDocument(contentType)) {
        scripts.push_back(BuildWatermarkScript(watermarkText));
        scripts.push_back(std::u16string(kPrintButtonScript));
    }
    return scripts;
}

bool ShowsDocumentItself(const std::u16string& contentType) {
    return contentType == u"url_direct" || IsPdfDocument(contentType);
}

// While the document is still loading, the script waits for DOMContentLoaded; otherwise it runs at
// once. The outer function keeps run out of the page's global names.
std::u16string WrapPageScript(const std::u16string& script) {
    return u"(function(){function run(){" + script +
           u"}if(document.readyState==='loading'){document.addEventListener('DOMContentLoaded',run)"
           u";}"
           u"else{run();}})();";
}
