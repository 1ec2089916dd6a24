/*
 * Recognises YouTube and Zoom addresses by a case-insensitive search for the build's domains
 * anywhere in the address, and rewrites YouTube links into embed addresses. Each domain is lowered
 * once and cached by the accessors below. The checks compare a lowered copy of the address against
 * them. NormalizeYouTubeEmbed finds its markers in the lowered copy and uses those positions to
 * cut the original text.
 */
#include "links/content_address.h"

#include "tenant_profile.h"
#include "util/text.h"

namespace {

bool Contains(std::u16string_view text, std::u16string_view part) {
    return text.find(part) != std::u16string_view::npos;
}

// Lowered once on first use and kept for the rest of the program; the other two accessors work the
// same way.
const std::u16string& YouTubeDomain() {
    static const std::u16string value = ToLowerCopy(FromUtf8(tenant::kYoutubeDomain));
    return value;
}
const std::u16string& YouTubeShortDomain() {
    static const std::u16string value = ToLowerCopy(FromUtf8(tenant::kYoutubeShortDomain));
    return value;
}
const std::u16string& ZoomDomain() {
    static const std::u16string value = ToLowerCopy(FromUtf8(tenant::kZoomDomain));
    return value;
}

// The id after the first marker: up to the next "/", else the next "?", else the end.
std::u16string_view IdAfterMarker(std::u16string_view address, std::size_t markerEnd) {
    // E.g. "/live/abc/x" gives "abc", and "/live/abc?t=1" gives "abc".
    std::size_t end = address.find(u'/', markerEnd);
    if (end == std::u16string_view::npos) end = address.find(u'?', markerEnd);
    if (end == std::u16string_view::npos) end = address.size();
    return address.substr(markerEnd, end - markerEnd);
}

}  // namespace

bool IsYouTubeLink(std::u16string_view address) {
    const std::u16string low = ToLowerCopy(address);
    return (low.size() > 10 && Contains(low, YouTubeDomain())) ||
           (low.size() >= 8 && Contains(low, YouTubeShortDomain()));
}

bool IsZoomLink(std::u16string_view address) {
    const std::u16string low = ToLowerCopy(address);
    // The "." or "//" right before the domain means it must start a host label, so a longer name
    // that merely ends in the domain's text does not match.
    return (low.size() > 7 && Contains(low, u"." + ZoomDomain())) ||
           (low.size() >= 9 && Contains(low, u"//" + ZoomDomain()));
}

std::u16string EncodeOrigin(std::u16string_view portalAddress) {
    return PercentEncode(portalAddress);
}

std::u16string NormalizeYouTubeEmbed(std::u16string_view address,
                                     std::u16string_view portalAddress) {
    const std::u16string low = ToLowerCopy(address);  // same length: markers index into address
    std::u16string_view id;
    bool found = false;

    const std::u16string shortMarker = YouTubeShortDomain() + u"/";
    // The branches are tried in this order: short link, embed, "/shorts/", "/live/", then any
    // "v=". A short link's id runs up to "?" only, not to "/".
    if (std::size_t at; low.size() > 8 && (at = low.find(shortMarker)) != std::u16string::npos) {
        const std::size_t start = at + shortMarker.size();
        std::size_t end = address.find(u'?', start);
        if (end == std::u16string_view::npos) end = address.size();
        id = address.substr(start, end - start);
        found = true;
    } else if (low.size() > 6 && Contains(low, u"/embed/")) {
        // An embed address is kept as it is and only gains origin, after "?" or "&" depending on
        // whether it already has a query.
        if (Contains(address, u"origin=")) return std::u16string(address);
        std::u16string out(address);
        out += Contains(address, u"?") ? u"&" : u"?";
        out += u"origin=";
        out += EncodeOrigin(portalAddress);
        return out;
    } else if (std::size_t at;
               low.size() >= 8 && (at = low.find(u"/shorts/")) != std::u16string::npos) {
        id = IdAfterMarker(address, at + 8);
        found = true;
    } else if (std::size_t at;
               low.size() > 5 && (at = low.find(u"/live/")) != std::u16string::npos) {
        id = IdAfterMarker(address, at + 6);
        found = true;
    } else if (std::size_t at; (at = low.find(u"v=")) != std::u16string::npos) {
        const std::size_t start = at + 2;
        std::size_t end = address.find(u'&', start);
        if (end == std::u16string_view::npos) end = address.size();
        id = address.substr(start, end - start);
        found = true;
    }

    // When nothing is found, or the id is empty, the address comes back unchanged. Otherwise
    // trailing slashes are trimmed, e.g. "abc//" becomes "abc".
    if (!found || id.empty()) return std::u16string(address);
    while (!id.empty() && id.back() == u'/') id.remove_suffix(1);
    std::u16string out = FromUtf8(tenant::kYoutubeEmbedPrefix);
    out += id;
    out += u"?origin=";
    out += EncodeOrigin(portalAddress);
    return out;
}
