/*
 * Builds the bilingual error page shown when a page cannot be loaded, and decides when a stopped
 * page is shown again by itself. BuildLoadErrorPage picks a sentence pair through ReasonFor, puts
 * the escaped host in place of the marker with WithHost, and joins both into a fixed HTML shell
 * whose Retry button posts kRetryMessage to the host. ReloadAfterPageStopped keeps the time of the
 * last self-reload in the caller's PageStopRecovery, so that state lives with the caller, one
 * record per page it tracks.
 */
#include "host/load_failure.h"

#include "base/url_rules.h"
#include "host/browser_engine.h"
#include "util/text.h"

namespace WebView {

namespace {

struct Sentence {
    std::u16string english;
    std::u16string arabic;
};

// The reason in both languages; {host} stands for the address's host.
Sentence ReasonFor(LoadFailureKind kind, int status) {
    // A stopped page ignores the status, and its sentence names no host.
    if (kind == LoadFailureKind::kPageStopped)
        return {u"The page stopped working. Retry to open it again.",
                u"توقفت الصفحة عن العمل. اضغط إعادة المحاولة لفتحها من جديد."};
    switch (status) {
        case web_error::kHostNameNotResolved:
            return {
                u"The address {host} could not be found. Check your internet connection and "
                u"try again.",
                u"تعذّر العثور على العنوان {host}. تحقّق من اتصالك بالإنترنت وحاول مرة أخرى."};
        // These three connection statuses share one sentence.
        case web_error::kCannotConnect:
        case web_error::kServerUnreachable:
        case web_error::kConnectionAborted:
            return {u"Cannot reach {host}. Check your internet connection and try again.",
                    u"تعذّر الوصول إلى {host}. تحقّق من اتصالك بالإنترنت وحاول مرة أخرى."};
        case web_error::kTimeout:
            return {u"{host} took too long to answer. Try again in a moment.",
                    u"استغرق {host} وقتاً طويلاً للرد. حاول مرة أخرى بعد قليل."};
        case web_error::kCertificateIsInvalid:
            return {
                u"The secure connection to {host} could not be verified, so the page was not "
                u"opened.",
                u"تعذّر التحقق من الاتصال الآمن بـ {host}، لذلك لم تُفتح الصفحة."};
        // Any status not listed above gets the general sentence, which still names the host.
        default:
            return {u"The page at {host} could not be opened. Try again.",
                    u"تعذّر فتح الصفحة على {host}. حاول مرة أخرى."};
    }
}

// Only the first marker is replaced; each sentence here holds at most one, and a sentence without
// a marker comes back unchanged.
std::u16string WithHost(std::u16string text, const std::u16string& hostHtml) {
    static constexpr std::u16string_view kMarker = u"{host}";
    const auto at = text.find(kMarker);
    if (at != std::u16string::npos) text.replace(at, kMarker.size(), hostHtml);
    return text;
}

}  // namespace

// Only a canceled operation is silent; every other status leads to the error page.
bool IsSilentNavigationFailure(int webErrorStatus) {
    return webErrorStatus == web_error::kOperationCanceled;
}

std::u16string BuildLoadErrorPage(LoadFailureKind kind, int webErrorStatus,
                                  std::u16string_view address) {
    std::u16string host = HostOf(address);
    // An address with no host reads as "this address": wrapped and escaped like a host in English,
    // but replaced by plain Arabic wording, without the host wrapper, in the Arabic sentence.
    if (host.empty()) host = u"this address";
    // The host keeps its own direction inside either sentence.
    const std::u16string hostEn = u"<bdi class=host>" + EscapeHtml(host) + u"</bdi>";
    const std::u16string hostAr = host == u"this address"
                                      ? std::u16string(u"هذا العنوان")
                                      : u"<bdi class=host>" + EscapeHtml(host) + u"</bdi>";
    const Sentence reason = ReasonFor(kind, webErrorStatus);
    std::u16string page;
    page.reserve(3000);
    page +=
        u"<!DOCTYPE html><html><head><meta charset=utf-8>"
        u"<title>This page could not be shown</title><style>"
        u"html,body{margin:0;height:100%;background:#1b1e24;color:#e8e8e8;"
        u"font-family:'Segoe UI','DejaVu Sans',sans-serif;}"
        u"#tavlin-error-page{box-sizing:border-box;min-height:100%;display:flex;"
        u"flex-direction:column;align-items:center;justify-content:center;padding:40px;"
        u"text-align:center;}"
        u".mark{width:64px;height:64px;border-radius:50%;background:#d9822b;color:#1b1e24;"
        u"font:bold 44px/64px sans-serif;margin-bottom:18px;}"
        u"h1{font-size:24px;margin:6px 0;}p{font-size:16px;line-height:1.6;margin:6px 0;"
        u"max-width:640px;color:#c8c8c8;}.ar{direction:rtl;}.host{color:#fff;font-weight:bold;}"
        u"#tavlin-error-retry{margin-top:26px;padding:12px 36px;font-size:17px;border:0;"
        u"border-radius:6px;background:#2f7de1;color:#fff;cursor:pointer;}"
        u"#tavlin-error-retry:hover{background:#3b8cf0;}"
        u"</style></head><body><div id=tavlin-error-page data-status=";
    // The status number is written unquoted as the container's data-status attribute; a negative
    // status keeps its minus sign.
    page += FromUtf8(std::to_string(webErrorStatus));
    page +=
        u"><div class=mark>!</div>"
        u"<h1>This page could not be shown</h1>"
        u"<h1 class=ar>تعذّر عرض هذه الصفحة</h1><p>";
    page += WithHost(reason.english, hostEn);
    page += u"</p><p class=ar>";
    page += WithHost(reason.arabic, hostAr);
    page +=
        u"</p><button id=tavlin-error-retry type=button>Retry · إعادة المحاولة</button>"
        u"</div><script>document.getElementById('tavlin-error-retry').addEventListener("
        u"'click',function(){var w=window.chrome&&window.chrome.webview;"
        u"if(w)w.postMessage('";
    // The Retry click posts this message only when window.chrome.webview exists in the page;
    // elsewhere the button does nothing.
    page += kRetryMessage;
    page += u"');});</script></body></html>";
    return page;
}

bool ReloadAfterPageStopped(PageStopRecovery& recovery, std::uint64_t nowMs) {
    // Reloads when no reload was recorded or the last one was at least kPageStopRepeatMs ago. For
    // example, a last reload at 1000 and now 10000 gives 9000 < 15000, so false and the error page
    // shows; now 16000 gives 15000, so true. A refused reload leaves the recorded time unchanged.
    if (recovery.lastReloadMs && nowMs - *recovery.lastReloadMs < kPageStopRepeatMs) return false;
    recovery.lastReloadMs = nowMs;
    return true;
}

}  // namespace WebView
