#pragma once
// Makes scheme links the way a tenant's portal does: "<scheme>:" and three fresh field
// envelopes (random IV each) for the link token, the content link id and the tenant domain,
// separated by ":". Used by the support tool and by the demo platform service.

#include <string>
#include <string_view>

struct LinkFields {
    std::string token;          // the link token (UTF-8)
    std::string contentLinkId;  // the content link id, or a direct "http(s)://" address
    std::string domain;         // the tenant domain (becomes the portal address)
};

// The link text, e.g. "pelnor:eyJpdi…:eyJpdi…:eyJpdi…". The envelopes' base64 is left as it is
// ("+", "/" and "=" unescaped); percent-encode the whole link where it goes into a URL.
// Throws std::runtime_error when the key is not usable or no random IV can be had.
std::string MakeSchemeLink(std::string_view schemeName, const LinkFields& fields,
                           std::string_view key, bool withMac = true);
