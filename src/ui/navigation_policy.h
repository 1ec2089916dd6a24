#pragma once
// The player window's navigation policy: the browser stays on the content, the portal and
// known media hosts; everything else is cancelled silently.

#include <string>
#include <string_view>

// The URL cut before its first "?" or "#".
std::u16string StripQueryAndFragment(std::u16string_view url);
// A loose lower-cased host: a leading "blob:" removed, the text after "://" up to the next "/",
// cut at its first ":"; empty without "://".
std::u16string PolicyHostOf(std::u16string_view url);
// The last two dot-separated labels of a host; a host with fewer than two dots whole.
std::u16string BaseDomainOf(std::u16string_view host);
// Same host, one below the other, or the same two-label base domain; false when either is empty.
bool HostsRelated(std::u16string_view a, std::u16string_view b);
// The host equals an entry of the build's allowed media list or is below one.
bool IsAllowedMediaHost(std::u16string_view host);

struct PlayerContent {
    std::u16string_view contentAddress;
    std::u16string_view portalAddress;
    std::u16string_view contentType;
};

// True when a top-level navigation to uri must be cancelled.
bool ShouldCancelPlayerNavigation(std::u16string_view uri, const PlayerContent& content);
