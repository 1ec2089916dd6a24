#pragma once
// The program's last word when a content link cannot be turned into content: the diagnostic
// code goes to the clipboard, a bilingual dialog shows it in a process of its own (so it stays
// after the player has ended), and the player exits with code 0.

#include <string>
#include <string_view>

// Texts of the link-failure dialog.
inline constexpr std::u16string_view kLinkErrorTitle = u"Link Error - خطأ في الرابط";
inline constexpr std::u16string_view kLinkErrorMessage =
    u"Failed to process the content link.\nIf the problem persists, send the diagnostic code below "
    u"to support.";
inline constexpr std::u16string_view kLinkErrorMessageArabic =
    u"فشل في معالجة رابط المحتوى.\nإذا استمرت المشكلة، يرجى إرسال الكود التشخيصي أدناه للدعم "
    u"الفني.";

// The dialog page: dark 700 x 580 window with the title, both messages, the code in a read-only
// text box, Copy Code and Close buttons. The texts are HTML-escaped.
std::u16string BuildDiagnosticPage(std::u16string_view title, std::u16string_view message,
                                   std::u16string_view messageArabic, std::string_view code);

// The fallback box text when the dialog process cannot start.
std::u16string DiagnosticFallbackText(std::u16string_view message,
                                      std::u16string_view messageArabic, std::string_view code);

// Shutdown hook: start-up registers the release of the browser hosts; the dialog runs it at
// most once per process, whatever thread calls and however often.
using ShutdownHook = void (*)();
void SetShutdownHook(ShutdownHook hook);
void RunShutdownHookOnce();

// Platform adapter. Releases the browser, copies the code, shows the dialog process (or a
// plain box when it cannot start) and ends the process with exit code 0. Does not return.
[[noreturn]] void ShowDiagnosticDialog(std::u16string_view title, std::u16string_view message,
                                       std::u16string_view messageArabic, std::string_view code);
