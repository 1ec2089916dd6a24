// The text conversions on arbitrary bytes: UTF-8 to UTF-16 and back, percent and Base64
// decoding, and the round trips that must give the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = FromUtf8(bytes);
    const std::string narrow = ToUtf8(wide);
    // Whatever the decoding replaced, the result is valid UTF-8 and reads back the same.
    if (FromUtf8(narrow) != wide) std::abort();
    // UTF-16 from raw pairs of bytes, lone surrogates included.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    (void)ToUtf8(units);
    (void)PercentDecode(wide);
    (void)PercentDecode(units);
    if (PercentDecode(PercentEncode(wide)) != wide) std::abort();
    (void)Base64Decode(bytes);
    if (Base64Decode(Base64Encode(bytes)) != bytes) std::abort();
    (void)EscapeHtml(units);
    (void)EscapeJsString(units);
    (void)ToLowerCopy(units);
    (void)TrimWhitespace(units);
    (void)SplitWide(units, u'|');
    return 0;
}
