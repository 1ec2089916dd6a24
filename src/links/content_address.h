#pragma once
// Recognises YouTube and Zoom addresses and turns any YouTube link (watch page, short link,
// shorts, live, embed) into an embed address carrying "origin=" with the portal's address.
// The domains are the build's (tenant profile). All texts are UTF-16.

#include <string>
#include <string_view>

// Longer than 10 units with the YouTube domain, or at least 8 with the short-link domain.
bool IsYouTubeLink(std::u16string_view address);

// Longer than 7 units with "." + the Zoom domain, or at least 9 with "//" + the Zoom domain.
bool IsZoomLink(std::u16string_view address);

// The portal address as UTF-8, percent-encoded except letters, digits and "-._~".
std::u16string EncodeOrigin(std::u16string_view portalAddress);

// The embed address of a YouTube link with "origin=" + EncodeOrigin(portalAddress); the address
// unchanged when no video id can be found or it is an embed address that has an origin already.
std::u16string NormalizeYouTubeEmbed(std::u16string_view address,
                                     std::u16string_view portalAddress);
