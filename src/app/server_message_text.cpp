/*
 * Turns the message behind a failed content link into the text of a message box.
 * IsClientFailureText decides whether the message came from the HTTP client itself rather than
 * from the platform. Platform messages pass through unchanged. Client failures get a bilingual
 * sentence followed by the raw text for support.
 */
#include "app/server_message_text.h"

#include "service/desktop_identity.h"
#include "service/http_client.h"
#include "util/text.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr shortens the view when the text is shorter than the prefix, so no bounds check is
    // needed.
    return text.substr(0, prefix.size()) == prefix;
}

constexpr std::u16string_view kUnreachable =
    u"Cannot reach the academy. Check your internet connection and try again.\n"
    u"تعذّر الوصول إلى الأكاديمية. تحقّق من اتصالك بالإنترنت ثم حاول مرة أخرى.";
constexpr std::u16string_view kUnreadableAnswer =
    u"The academy sent an answer the player cannot read. Please try again later.\n"
    u"أرسلت الأكاديمية ردًا لا يستطيع المشغّل قراءته. يرجى المحاولة لاحقًا.";
constexpr std::u16string_view kUnsafeAddress =
    u"This link points to an address the player cannot open safely. Ask your academy for a new "
    u"link.\n"
    u"يشير هذا الرابط إلى عنوان لا يستطيع المشغّل فتحه بأمان. اطلب من الأكاديمية رابطًا جديدًا.";
constexpr std::u16string_view kNoIdentity =
    u"This device could not be identified. Restart the player; if this happens again, contact "
    u"support.\n"
    u"تعذّر التعرّف على هذا الجهاز. أعد تشغيل المشغّل، وإذا تكرر ذلك فتواصل مع الدعم الفني.";
constexpr std::u16string_view kDetailsLabel = u"Details / التفاصيل: ";

}  // namespace

// Send and receive failures carry variable detail, so they are matched by prefix; the other client
// texts must match exactly.
bool IsClientFailureText(std::string_view text) {
    return StartsWith(text, "Send failed: ") || StartsWith(text, "Receive failed: ") ||
           text == kHttpsRequired || text == kFailedToParseUrl || text == kTransportUnavailable ||
           text == kDesktopIdentityUnavailable || text == "Request failed";
}

std::u16string ServerMessageBoxText(std::string_view serverMessage) {
    // A platform message is converted from UTF-8 to UTF-16 and otherwise shown exactly as sent.
    if (!IsClientFailureText(serverMessage)) return FromUtf8(serverMessage);
    // Every client failure not singled out below reads as a connection failure.
    std::u16string_view sentence = kUnreachable;
    if (serverMessage == kBodyTooLargeError) {
        sentence = kUnreadableAnswer;
    } else if (serverMessage == kHttpsRequired || serverMessage == kFailedToParseUrl) {
        sentence = kUnsafeAddress;
    } else if (serverMessage == kDesktopIdentityUnavailable) {
        sentence = kNoIdentity;
    }
    // The result is the sentence, a blank line, then the details label followed by the raw
    // message, e.g. "Details / التفاصيل: Request failed".
    return std::u16string(sentence) + u"\n\n" + std::u16string(kDetailsLabel) +
           FromUtf8(serverMessage);
}
