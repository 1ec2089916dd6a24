/*
 * Decides what one print request prints. A PDF top-level document wins first, then a requesting
 * http or https frame. Everything else, including an empty frame URI, falls back to the default
 * kPage source.
 */
#include "host/print_source.h"

#include "util/text.h"

namespace WebView {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool StartsWithLower(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && ToLowerCopy(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

bool IsPdfMediaType(std::string_view mimeType) {
    // Everything from the first ';' on is dropped before trimming, so "Application/PDF ;
    // charset=x" becomes "Application/PDF". An empty type ends as an empty string and matches
    // neither name.
    const std::string_view type = Trim(mimeType.substr(0, mimeType.find(';')));
    std::string lower(type);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower == "application/pdf" || lower == "application/x-pdf";
}

PrintSource ChoosePrintSource(const ShownDocument& shown, std::u16string_view requestingFrameUri) {
    if (IsPdfMediaType(shown.mimeType)) return {PrintSourceKind::kDocument, {}};
    if (StartsWithLower(requestingFrameUri, u"http://") ||
        StartsWithLower(requestingFrameUri, u"https://")) {
        return {PrintSourceKind::kFrame, std::u16string(requestingFrameUri)};
    }
    return {};
}

}  // namespace WebView
