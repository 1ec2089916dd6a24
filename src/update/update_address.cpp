/*
 * Builds the download address and the strings that go to the updater. Each function is pure except
 * CurrentUnixSeconds, which reads the wall clock.
 */
#include "update/update_address.h"

#include <chrono>

#include "base/url_rules.h"
#include "util/text.h"

std::u16string AddCacheBuster(std::u16string_view address, std::int64_t nowSeconds) {
    if (address.empty()) return {};
    const std::size_t hash = address.find(u'#');
    const std::u16string_view head = address.substr(0, hash);
    const std::u16string_view fragment =
        hash == std::u16string_view::npos ? std::u16string_view() : address.substr(hash);
    const std::u16string_view separator =
        head.find(u'?') == std::u16string_view::npos ? u"?_t=" : u"&_t=";
    std::u16string result(head);
    result += separator;
    result += FromUtf8(std::to_string(nowSeconds));
    result += fragment;
    return result;
}

std::int64_t CurrentUnixSeconds() {
    // System (wall-clock) time, truncated to whole seconds by duration_cast.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::u16string EscapePowerShellLiteral(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (const char16_t c : text) {
        result += c;
        // The apostrophe is appended twice, so "it's" becomes "it''s"; no other character is
        // changed.
        if (c == u'\'') result += u'\'';
    }
    return result;
}

bool IsHttpsAddress(std::u16string_view address) {
    // Only the first 8 characters are lower-cased for the scheme comparison, and HostOf must also
    // find a non-empty host.
    return address.size() >= 8 && ToLowerCopy(address.substr(0, 8)) == u"https://" &&
           !HostOf(address).empty();
}
