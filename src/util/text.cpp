/*
 * Converts between UTF-8 and UTF-16, escapes text for HTML, JavaScript strings and URLs, and
 * encodes bytes as Base64 or hex. Both conversions decode to a code point and re-encode it with
 * AppendUtf8 or AppendUtf16. Malformed input never fails; it becomes U+FFFD. The percent helpers
 * work on the UTF-8 bytes of their UTF-16 argument and convert back, so they share those
 * replacement rules.
 */
#include "util/text.h"

#include <sstream>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point in one to four bytes; its only caller passes no surrogates and nothing
// above 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Above 0xFFFF it writes a surrogate pair: U+1F600 becomes 0xF600 after the subtraction, giving
// 0xD83D (high ten bits 0x3D) and 0xDE00 (low ten bits 0x200).
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

bool IsHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsAsciiAlnum(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // A pair is combined only when the low half follows at once: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and ++i skips the low half.
        if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) {
            char32_t cp =
                0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // C0 and C1 are left out because any two-byte form they start is overlong, and F5 to FF
        // because they would exceed U+10FFFF. Those bytes, and stray continuation bytes 80 to BF,
        // fall to the else.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
            min = 0x10000;
        } else {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int got = 0;
        while (got < extra && j < n && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
            ++j;
            ++got;
        }
        // Rejects truncation, overlong forms (E0 80 80 decodes to 0, below min 0x800), values past
        // U+10FFFF and encoded surrogates.
        if (got < extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // One replacement for the lead byte; the continuation bytes seen are dropped with it.
            AppendUtf16(out, kReplacement);
            // A truncated sequence resumes at the byte that broke it, so E2 82 41 yields U+FFFD
            // then "A"; a complete but invalid one skips its lead byte and all its continuation
            // bytes.
            i = (got < extra) ? j : i + 1 + extra;
            continue;
        }
        AppendUtf16(out, cp);
        i = j;
    }
    return out;
}

// Only A to Z change; letters outside ASCII keep their case.
std::u16string ToLowerCopy(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& u : out)
        if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + (u'a' - u'A'));
    return out;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

std::u16string TrimWhitespace(std::u16string_view text) {
    // Only these four ASCII characters count as blank; other Unicode spaces are kept.
    auto isBlank = [](char16_t u) { return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return std::u16string(text.substr(begin, end - begin));
}

// Empty text gives no pieces, and a trailing delimiter adds no empty last piece, but leading and
// inner empties stay: "a,,b," splits into "a", "", "b".
std::vector<std::u16string> SplitWide(std::u16string_view text, char16_t delimiter) {
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::u16string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Covers both quote kinds, so the result fits between double- or single-quoted attribute values as
// well as in element text.
std::u16string EscapeHtml(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        switch (u) {
            case u'"':
                out += u"&quot;";
                break;
            case u'&':
                out += u"&amp;";
                break;
            case u'\'':
                out += u"&#39;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            default:
                out.push_back(u);
        }
    }
    return out;
}

std::u16string EscapeJsString(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        switch (u) {
            case u'\n':
                out += u"\\n";
                break;
            case u'\r':
                out += u"\\r";
                break;
            case u'"':
                out += u"\\\"";
                break;
            case u'\'':
                out += u"\\'";
                break;
            // The angle brackets go out as \x3C and \x3E so the escaped text can never contain
            // "</script>" and end an inline script early.
            case u'<':
                out += u"\\x3C";
                break;
            case u'>':
                out += u"\\x3E";
                break;
            case u'\\':
                out += u"\\\\";
                break;
            default:
                out.push_back(u);
        }
    }
    return out;
}

std::u16string PercentEncode(std::u16string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string bytes = ToUtf8(text);
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        // Keeps only ASCII letters, digits and - . _ ~; everything else, space and slash included,
        // goes out byte by byte in lowercase hex, so "é" becomes "%c3%a9".
        if (IsAsciiAlnum(b) || b == '-' || b == '.' || b == '_' || b == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return FromUtf8(out);
}

std::u16string PercentDecode(std::u16string_view text) {
    const std::string bytes = ToUtf8(text);
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Decoded bytes are collected as they are and only turned back into UTF-16 at the end, so
        // "%c3%a9" rebuilds one "é", and bytes that are not valid UTF-8 come out as U+FFFD.
        if (bytes[i] == '%' && i + 2 < bytes.size()) {  // at least two bytes follow
            std::istringstream digits(bytes.substr(i + 1, 2));
            int value = 0;
            digits >> std::hex >> value;
            // When the two characters do not begin a hex number, only the % is copied and scanning
            // resumes right after it.
            if (digits.fail()) {
                out.push_back('%');
                ++i;
            } else {
                out.push_back(static_cast<char>(value & 0xFF));
                i += 3;
            }
        } else {
            out.push_back(bytes[i]);
            ++i;
        }
    }
    return FromUtf8(out);
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Every started group of three bytes takes four characters, padding included.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                     (unsigned char)bytes[i + 2];
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One or two leftover bytes are padded: "Ma" makes v = 0x4D6100, giving "TWE" and one "="; a
    // single byte gives two characters and "==".
    if (rest > 0) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (rest == 2) v |= (unsigned char)bytes[i + 1] << 8;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned group = 0;
    int count = 0;
    for (char c : text) {
        const int v = Base64Value(c);
        if (v < 0) break;  // "=" or any character outside the alphabet ends the input
        group = (group << 6) | static_cast<unsigned>(v);
        if (++count == 4) {
            out.push_back(static_cast<char>((group >> 16) & 0xFF));
            out.push_back(static_cast<char>((group >> 8) & 0xFF));
            out.push_back(static_cast<char>(group & 0xFF));
            group = 0;
            count = 0;
        }
    }
    // Each leftover character carries 6 bits. Two hold 12 bits, whose top 8 are one byte (>> 4);
    // three hold 18 bits and two bytes (>> 10, >> 2); a single leftover character is dropped.
    if (count == 2) {
        out.push_back(static_cast<char>((group >> 4) & 0xFF));
    } else if (count == 3) {
        out.push_back(static_cast<char>((group >> 10) & 0xFF));
        out.push_back(static_cast<char>((group >> 2) & 0xFF));
    }
    return out;
}

// Two lowercase hex digits per byte, high nibble first.
std::string HexEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}
