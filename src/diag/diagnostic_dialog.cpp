/*
 * Holds a process-wide shutdown hook that runs at most once, and builds the diagnostic dialog's
 * content. That content is either an HTML Application page with the escaped title, both messages
 * and the code in a read-only text area, or a plain-text form of the same messages and code. The
 * hook is a plain function pointer kept in an atomic, so storing and running it needs no lock.
 */
#include "diag/diagnostic_dialog.h"

#include <atomic>

#include "util/text.h"

namespace {

std::atomic<ShutdownHook> g_shutdownHook{nullptr};
// This flag is set even when no hook is stored yet, so a hook set after the first
// RunShutdownHookOnce call never runs.
std::atomic<bool> g_shutdownHookRan{false};

}  // namespace

void SetShutdownHook(ShutdownHook hook) {
    // Replaces any earlier hook. Only the hook stored when RunShutdownHookOnce first runs is ever
    // called.
    g_shutdownHook.store(hook);
}

void RunShutdownHookOnce() {
    // exchange marks the hook as run and returns the old flag in one step, so among concurrent
    // callers exactly one goes on to call the hook.
    if (g_shutdownHookRan.exchange(true)) return;
    if (ShutdownHook hook = g_shutdownHook.load()) hook();
}

std::u16string BuildDiagnosticPage(std::u16string_view title, std::u16string_view message,
                                   std::u16string_view messageArabic, std::string_view codeText) {
    // The code arrives as UTF-8 and is converted once. Every caller-supplied text passes through
    // EscapeHtml before insertion, so any markup in it shows as plain text.
    const std::u16string code = FromUtf8(codeText);
    std::u16string page;
    page.reserve(4096);
    page += u"<html><head><title>" + EscapeHtml(title) + u"</title>";
    // When the page runs as an HTML Application, this tag gives a dialog border without maximize
    // or minimize buttons and turns off scrolling.
    page += u"<hta:application id='diag' border='dialog' innerborder='no' scroll='no' ";
    page += u"maximizebutton='no' minimizebutton='no' sysmenu='yes' ";
    page += u"windowstate='normal' />";
    page += u"<style>";
    page += u"body{font-family:Segoe UI,Tahoma,sans-serif;background:#1a1a2e;color:#eee;";
    page += u"margin:0;padding:20px;display:flex;flex-direction:column;align-items:center;}";
    page += u".icon{font-size:48px;margin-bottom:10px;}";
    page += u"h2{color:#e94560;margin:5px 0 10px;font-size:18px;}";
    page += u"p{text-align:center;font-size:13px;line-height:1.5;margin:5px 0;color:#ccc;}";
    page += u".ar{direction:rtl;font-family:Segoe UI,Tahoma,sans-serif;}";
    page +=
        u"textarea{width:90%;height:60px;margin:10px 0;padding:8px;font-family:Consolas,monospace;";
    page += u"font-size:11px;background:#0f3460;color:#e94560;border:1px solid #e94560;";
    page += u"border-radius:4px;resize:none;text-align:center;}";
    page += u".btn{padding:8px 24px;background:#e94560;color:#fff;border:none;border-radius:4px;";
    page += u"font-size:13px;cursor:pointer;margin:5px;}";
    page += u".btn:hover{background:#c73e54;}";
    page += u".info{font-size:11px;color:#888;margin-top:8px;}";
    page += u"</style></head><body>";
    page += u"<div class='icon'>&#9888;</div>";
    page += u"<h2>" + EscapeHtml(title) + u"</h2>";
    page += u"<p>" + EscapeHtml(message) + u"</p>";
    page += u"<p class='ar'>" + EscapeHtml(messageArabic) + u"</p>";
    page += u"<p style='margin-top:15px;color:#e94560;font-size:12px;'>";
    page += u"&#128274; Diagnostic Code / ";
    page += u"كود التشخيص";
    page += u"</p>";
    page +=
        u"<textarea id='dc' readonly onclick='this.select()'>" + EscapeHtml(code) + u"</textarea>";
    page += u"<div>";
    page += u"<button class='btn' onclick='copyCode()'>&#128203; Copy Code</button>";
    page += u"<button class='btn' style='background:#555;' onclick='window.close()'>Close</button>";
    page += u"</div>";
    page += u"<p class='info'>The code has been copied to your clipboard automatically.</p>";
    page += u"<p class='info'>Please send this code to support for assistance.</p>";
    page += u"<p class='info ar'>";
    page += u"تم نسخ الكود ";
    page += u"تلقائياً. ";
    page += u"يرجى إرساله ";
    page += u"للدعم الفني.";
    page += u"</p>";
    page += u"<script>";
    page += u"function copyCode(){var t=document.getElementById('dc');";
    page += u"t.select();document.execCommand('copy');}";
    // The script resizes the window to 700 by 580 and centres it using the same two numbers, so a
    // size change must edit both pairs.
    page += u"window.resizeTo(700,580);window.moveTo(";
    page += u"(screen.width-700)/2,(screen.height-580)/2);";
    page += u"</script></body></html>";
    return page;
}

std::u16string DiagnosticFallbackText(std::u16string_view message,
                                      std::u16string_view messageArabic, std::string_view code) {
    // Gives the message, the Arabic message, then the labelled code, separated by blank lines; the
    // code is converted from UTF-8.
    return std::u16string(message) + u"\n\n" + std::u16string(messageArabic) +
           u"\n\nDiagnostic Code:\n" + FromUtf8(code);
}
