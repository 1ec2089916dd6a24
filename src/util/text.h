#pragma once
// Text conversion, normalisation, escaping and byte encodings shared by every subsystem.
// Wide strings are UTF-16 (std::u16string, exact unit semantics); narrow strings hold UTF-8 text
// or raw bytes. All functions are pure and safe on any thread.

#include <string>
#include <string_view>
#include <vector>

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; every invalid or truncated sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

// Lowers A-Z only (the C locale's towlower); every other unit and the length stay as they are.
std::u16string ToLowerCopy(std::u16string_view text);
// Narrow counterpart for ASCII-only comparisons of hosts and header names.
std::string ToLowerAscii(std::string_view text);

// Removes leading and trailing space, tab, CR and LF (exactly these four).
std::u16string TrimWhitespace(std::u16string_view text);

// Line-reading split: consecutive delimiters give empty pieces, a trailing delimiter gives no
// empty last piece, an empty input gives no pieces.
std::vector<std::u16string> SplitWide(std::u16string_view text, char16_t delimiter);

// Escapes " & ' < > for HTML text and attribute values.
std::u16string EscapeHtml(std::u16string_view text);
// Escapes text for a single- or double-quoted script string literal; < and > become \x3C and
// \x3E so that "</script>" inside the text cannot close a surrounding script element.
std::u16string EscapeJsString(std::u16string_view text);

// Percent-encodes every UTF-8 byte except ASCII letters, digits and "-._~" (lower-case hex).
std::u16string PercentEncode(std::u16string_view text);
// Decodes "%" escapes the way formatted hex stream extraction reads the two following bytes
// (leading blanks skipped, a sign accepted, stops at the first non-hex digit; both bytes are
// consumed when anything was read). "+" stays "+".
std::u16string PercentDecode(std::u16string_view text);

// Standard Base64 with padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Decodes up to the first "=" or character outside the alphabet; the rest is ignored.
std::string Base64Decode(std::string_view text);
// Lower-case hex, two digits a byte.
std::string HexEncode(std::string_view bytes);
