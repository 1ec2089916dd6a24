#pragma once
// Scheme link parsing: a "pelnor:" link payload (three field envelopes separated by ":") becomes
// the tenant's portal address and the content fields of the profile. Failures end in a short
// link error code; nothing here throws, logs or keeps the key beyond the call.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_state.h"
#include "links/content_data.h"
#include "links/field_envelope.h"
#include "links/link_maker.h"
#include "util/scrambled.h"

// Receives the parser's trace lines; the product's sink writes them nowhere.
using TraceSink = std::function<void(std::string_view line)>;
void DiscardTrace(std::string_view line);

// Percent-decodes the payload, restores "+" signs that arrived as blanks, cuts everything up to
// and including the scheme prefix (found in any letter case), strips "/" and "\" on both ends and
// splits at ":" (adjacent colons give an empty field, a final colon none).
std::vector<std::u16string> SplitLinkPayload(std::u16string_view payload,
                                             std::u16string_view schemeName);

// Runs the parsing steps up to the decryption: split, then the three envelopes opened with the
// link key (revealed into a buffer that is wiped on every exit path); an envelope without a MAC
// opens only when unsignedEnvelopes accepts it. On failure sets errorCode
// ("split_failed_parts_<n>", "decrypt_failed_empty_strings", "exception_<message>",
// "unknown_exception") and returns nothing.
std::optional<LinkFields> OpenSchemeLink(std::u16string_view payload,
                                         std::u16string_view schemeName,
                                         const ScrambledText& linkKey,
                                         UnsignedEnvelopes unsignedEnvelopes,
                                         std::string& errorCode,
                                         const TraceSink& trace = DiscardTrace);

// What parsing needs from the outside world.
struct SchemeLinkServices {
    std::u16string schemeName;
    ScrambledText linkKey{nullptr, 0};
    UnsignedEnvelopes unsignedEnvelopes = UnsignedEnvelopes::kRefuse;
    // GetContentData: base address, content link id, link token, server message.
    std::function<std::optional<ContentRecord>(std::u16string_view, const std::string&,
                                               const std::string&, std::string*)>
        getContentData;
    // The content selection into the profile.
    std::function<void(const ContentRecord&, SessionState&)> selectContent;
    TraceSink trace = DiscardTrace;
};

// Parses the link into the profile: portalAddress becomes the tenant domain (without trailing
// slashes); a content link id that is an "http://" or "https://" address is shown directly,
// any other is resolved through getContentData. Returns false with errorCode set on failure
// ("server:<message>" or "api_content_data_failed" besides the codes of OpenSchemeLink).
bool ParseSchemeArgs(std::u16string_view payload, std::string& errorCode, SessionState& profile,
                     const SchemeLinkServices& services);
