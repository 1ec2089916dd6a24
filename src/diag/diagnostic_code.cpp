/*
 * Builds and reads diagnostic codes. BuildDiagnosticCode caps the time, writes the pipe-separated
 * record, XORs it with the repeating key and Base64-encodes the result. ReadDiagnosticCode runs
 * those steps backwards, then checks the record's frame and splits its fields. XOR is its own
 * inverse, so the one XorWithDiagnosticKey serves both directions.
 */
#include "diag/diagnostic_code.h"

#include <chrono>

#include "util/text.h"

long long DiagnosticSeconds(long long secondsSinceEpoch) {
    // Clocks up to the cut-off pass unchanged. The -1 still forms a signed decimal, which
    // ReadDiagnosticCode accepts.
    return secondsSinceEpoch > 32536799999LL ? -1 : secondsSinceEpoch;
}

long long SystemClockSeconds() {
    // Whole seconds since the system clock's epoch; duration_cast truncates toward zero.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string BuildDiagnosticRecord(long long seconds, std::u16string_view deviceKey,
                                  std::string_view reason) {
    // No field is escaped. When the record is read, fields are located by their first markers, so
    // a device key containing "|reason=" would be split there.
    std::string record = "ERRDIAG|v1|ts=";
    record += std::to_string(seconds);
    record += "|mk=";
    record += ToUtf8(deviceKey);
    record += "|reason=";
    record += reason;
    record += "|END";
    return record;
}

std::string XorWithDiagnosticKey(std::string_view bytes) {
    std::string out(bytes);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ kDiagnosticKey[i % kDiagnosticKey.size()]);
    return out;
}

std::string BuildDiagnosticCode(std::string_view reason, std::u16string_view deviceKey,
                                long long secondsSinceEpoch) {
    // The order is cap, record, XOR, then Base64; ReadDiagnosticCode undoes these steps in
    // reverse.
    return Base64Encode(XorWithDiagnosticKey(
        BuildDiagnosticRecord(DiagnosticSeconds(secondsSinceEpoch), deviceKey, reason)));
}

namespace {

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

bool IsSignedDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<DiagnosticRecord> ReadDiagnosticCode(std::string_view code, std::string& error) {
    code = TrimBlanks(code);
    std::size_t padding = 0;
    // At most two trailing '=' are counted as padding; a third stays in the body and then fails
    // the alphabet test.
    while (padding < code.size() && padding < 2 && code[code.size() - 1 - padding] == '=')
        ++padding;
    const std::string_view body = code.substr(0, code.size() - padding);
    // The length including padding must be a multiple of 4: a 4-character code can pass, while 3
    // or 5 characters fail.
    bool base64 = !body.empty() && code.size() % 4 == 0;
    for (char c : body) base64 = base64 && IsBase64Char(c);
    if (!base64) {
        error = "not a diagnostic code: expected Base64 text";
        return std::nullopt;
    }

    // Decoding is reached only for text that passed the checks above, and the key is applied to
    // the decoded bytes, mirroring BuildDiagnosticCode.
    const std::string record = XorWithDiagnosticKey(Base64Decode(code));
    constexpr std::string_view kHead = "ERRDIAG|v1|ts=";
    constexpr std::string_view kTail = "|END";
    // The head and tail cannot overlap, so passing both checks means the record is at least their
    // combined length, and the inner substr below cannot underflow.
    if (!record.starts_with(kHead) || !record.ends_with(kTail)) {
        error = "not a diagnostic code: the record does not start with ERRDIAG|v1 and end with END";
        return std::nullopt;
    }
    const std::string_view inner =
        std::string_view(record).substr(kHead.size(), record.size() - kHead.size() - kTail.size());
    // Fields are found at the first "|mk=" and at the first "|reason=" after it, so the reason
    // keeps any later '|'. The inner text "5|mk=K|reason=a|b" gives ts "5", mk "K" and reason
    // "a|b".
    const std::size_t tsEnd = inner.find("|mk=");
    const std::size_t mkEnd = tsEnd == std::string_view::npos ? std::string_view::npos
                                                              : inner.find("|reason=", tsEnd + 4);
    if (mkEnd == std::string_view::npos) {
        error = "malformed diagnostic record: missing mk= or reason=";
        return std::nullopt;
    }
    DiagnosticRecord out;
    out.ts = inner.substr(0, tsEnd);
    out.mk = inner.substr(tsEnd + 4, mkEnd - tsEnd - 4);
    out.reason = inner.substr(mkEnd + 8);
    // ts is validated only after the split: an empty value or a bare "-" fails, while "-1" passes.
    if (!IsSignedDecimal(out.ts)) {
        error = "malformed diagnostic record: ts= is not a number";
        return std::nullopt;
    }
    return out;
}
