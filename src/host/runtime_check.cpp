/*
 * Decides at start-up whether the browser engine can run. QueryBrowserRuntime supplies the state,
 * and when the engine is unavailable and the adapter has not already explained why, one error box
 * shows the component's name, any problem and how to install it.
 */
#include "host/runtime_check.h"

#include "platform/message_box.h"
#include "util/text.h"

std::u16string RuntimeMissingCaption() {
    return u"Tavlin \u2014 Component Required";
}

std::u16string RuntimeMissingText(const BrowserRuntimeStatus& status) {
    const std::u16string component = FromUtf8(status.component);
    std::u16string text = u"The web browser component (" + component +
                          u") is required to run this application.\n"
                          u"يحتاج هذا التطبيق إلى مكوّن المتصفح " +
                          component + u" للتشغيل.";
    // The problem paragraph appears only when the adapter gave one, while the install hint always
    // closes the text.
    if (!status.problem.empty()) text += u"\n\n" + FromUtf8(status.problem);
    text += u"\n\n" + FromUtf8(status.installHint);
    return text;
}

bool EnsureWebViewRuntime() {
    const BrowserRuntimeStatus status = QueryBrowserRuntime();
    if (status.available) return true;
    if (status.userInformed) return false;
    ShowMessageBox({RuntimeMissingText(status), RuntimeMissingCaption(), MessageIcon::kError});
    return false;
}
