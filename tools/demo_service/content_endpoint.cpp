/*
 * Answers the desktop player's content request. AnswerContentRequest runs its checks in a fixed
 * order, and the first failure decides the answer: identity headers (403), form content type
 * (415), form body (400), token and id fields present (400), token value (401). After that it
 * looks the id up in the catalogue, which yields either a refusal with its own status or a record.
 * RecordAnswer turns a record into a 200 JSON body whose member names all come from the
 * ServiceContract. Because of the order, a request with a missing identity header and a wrong
 * content type gets 403, not 415.
 */
#include "content_endpoint.h"

#include <array>
#include <variant>

#include <nlohmann/json.hpp>

#include "demo_catalogue.h"

namespace demo {

namespace {

// The identity headers and, for the fixed ones, the value they must have.
struct IdentityHeader {
    std::string_view name;
    std::string_view fixedValue;  // empty: any non-empty value
};
// Checked in this order, each header exactly once. The key and name pairs are also compared with
// each other after this table has passed.
constexpr std::array<IdentityHeader, 7> kIdentityHeaders = {{
    {"desktop-app", "true"},
    {"x-desktop-key", ""},
    {"x-desktop-name", ""},
    {"x-dk-a1f9", ""},
    {"x-dn-93xz", ""},
    {"x-desktop-app", "1"},
    {"x-tavlin-desktop", "1"},
}};

constexpr std::string_view kDesktopOnly =
    "This content opens only in the Tavlin desktop player. / "
    "يفتح هذا المحتوى في مشغل تافلين لسطح المكتب فقط.";
constexpr std::string_view kSessionEnded =
    "Your session has ended. Sign in to the portal again. / "
    "انتهت جلستك. سجّل الدخول إلى البوابة مرة أخرى.";

// Returns -1 for anything that is not a hex digit, which DecodeFormText treats as a malformed
// escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "+" becomes a blank before escapes are looked at, so "%2B" still yields a literal plus. For
// example, "a+b%41" decodes to "a bA".
std::optional<std::string> DecodeFormText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Two characters must follow the "%". Given "%4" at the end, i + 2 equals the size and
            // the whole text is rejected.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // Any byte value can result, including NUL and bytes that are not valid UTF-8.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Exactly one Content-Type header is allowed. Parameters after ";" are dropped, trailing blanks
// and tabs are cut, and ASCII letters are lowercased, so "Application/X-WWW-Form-Urlencoded ;
// charset=UTF-8" matches.
bool IsFormContentType(const ReceivedHeaders& headers) {
    const auto values = HeaderValues(headers, "content-type");
    if (values.size() != 1) return false;
    std::string type = values.front().substr(0, values.front().find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    for (char& c : type) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return type == "application/x-www-form-urlencoded";
}

// An empty videoLink is sent as JSON null rather than "". The title member is omitted when the
// title is empty.
ServiceAnswer RecordAnswer(const ServiceContract& contract, const ContentRecord& record) {
    nlohmann::json data = {
        {contract.memberType, record.type},
        {contract.memberAddress, record.address},
        {contract.memberVideoLink,
         record.videoLink.empty() ? nlohmann::json(nullptr) : nlohmann::json(record.videoLink)},
        {contract.memberWatermark, record.watermark},
        {contract.memberScriptNumber, record.scriptNumber},
    };
    if (!record.title.empty()) data[contract.memberTitle] = record.title;
    nlohmann::json body = {{"success", true}, {contract.memberData, data}};
    // The dump is compact, leaves non-ASCII text such as the Arabic messages raw in UTF-8 instead
    // of escaping it, and replaces invalid UTF-8 instead of throwing.
    return {200, "application/json; charset=utf-8",
            body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace

// Returns the first problem in table order. For example, a request missing "x-desktop-name" is
// reported as such even if a later header also has a wrong value.
std::optional<std::string> DesktopIdentityProblem(const ReceivedHeaders& headers) {
    for (const auto& header : kIdentityHeaders) {
        const auto values = HeaderValues(headers, header.name);
        if (values.empty()) return "missing " + std::string(header.name);
        if (values.size() > 1) return "repeated " + std::string(header.name);
        if (values.front().empty()) return "empty " + std::string(header.name);
        if (!header.fixedValue.empty() && values.front() != header.fixedValue)
            return "wrong value of " + std::string(header.name);
    }
    // At this point each header appears once, so comparing the value lists compares the two single
    // values.
    if (HeaderValues(headers, "x-desktop-key") != HeaderValues(headers, "x-dk-a1f9"))
        return "device key copies differ";
    if (HeaderValues(headers, "x-desktop-name") != HeaderValues(headers, "x-dn-93xz"))
        return "device name copies differ";
    return std::nullopt;
}

// Splits on "&" and skips empty pairs, so "a=1&&b=2&" gives two fields. A pair without "=" gets an
// empty value. Duplicates are detected after decoding, so "a=1&%61=2" is rejected.
std::optional<std::map<std::string, std::string>> ParseFormBody(std::string_view body,
                                                                std::string& error) {
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        // After the last pair, body becomes empty, which ends the loop.
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        const auto name = DecodeFormText(pair.substr(0, eq));
        const auto value =
            DecodeFormText(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!name || !value) {
            error = "malformed percent escape in the form body";
            return std::nullopt;
        }
        if (!fields.emplace(*name, *value).second) {
            error = "the form field \"" + *name + "\" appears twice";
            return std::nullopt;
        }
    }
    return fields;
}

ServiceAnswer AnswerContentRequest(const ServiceContract& contract, const ReceivedHeaders& headers,
                                   std::string_view body, std::string_view base) {
    if (DesktopIdentityProblem(headers)) return JsonMessage(403, kDesktopOnly);
    if (!IsFormContentType(headers))
        return JsonMessage(415,
                           "The content request must be an "
                           "application/x-www-form-urlencoded form.");
    std::string error;
    const auto fields = ParseFormBody(body, error);
    if (!fields) return JsonMessage(400, "Bad content request: " + error + ".");
    const auto token = fields->find(contract.tokenField);
    const auto id = fields->find(contract.idField);
    // An empty token passes this check and is judged only against the demo token below. An empty
    // id is refused here.
    if (token == fields->end() || id == fields->end() || id->second.empty())
        return JsonMessage(400, "Bad content request: the form needs the fields \"" +
                                    contract.tokenField + "\" and \"" + contract.idField + "\".");
    if (token->second != kDemoStudentToken) return JsonMessage(401, kSessionEnded);

    // base is where the record's own file addresses start.
    const auto found = LookUpContent(id->second, base);
    if (const auto* refusal = std::get_if<ContentRefusal>(&found))
        return JsonMessage(refusal->status, refusal->message);
    // Refusals have already returned, so the variant holds a ContentRecord here.
    return RecordAnswer(contract, std::get<ContentRecord>(found));
}

}  // namespace demo
