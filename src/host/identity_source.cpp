/*
 * Converts the desktop identity headers into UTF-8 header pairs for the request filter, keeping
 * their order and passing unavailability on as nullopt.
 */
#include "host/identity_source.h"

#include "service/desktop_identity.h"
#include "util/text.h"

namespace WebView {

std::optional<std::vector<HeaderPair>> DesktopIdentityPairs() {
    const auto headers = DesktopIdentityHeaders();
    if (!headers) return std::nullopt;
    std::vector<HeaderPair> pairs;
    pairs.reserve(headers->size());
    for (const auto& header : *headers)
        pairs.push_back({ToUtf8(header.name), ToUtf8(header.value)});
    return pairs;
}

}  // namespace WebView
