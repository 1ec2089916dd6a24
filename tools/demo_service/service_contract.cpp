/*
 * Fills the service contract from the compiled tenant profile and from the player's own content
 * API description. Two small text helpers reduce full addresses to paths and fixed form body
 * pieces to field names. Scrambled profile values are unscrambled here, once, when the contract is
 * built.
 */
#include "service_contract.h"

#include "links/content_data.h"
#include "tenant_profile.h"
#include "util/scrambled.h"

namespace demo {

std::string PathOfAddress(std::string_view address) {
    std::string_view rest = address;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        const auto slash = rest.find_first_of("/?#");
        if (slash == std::string_view::npos || rest[slash] != '/') return "/";
        rest.remove_prefix(slash);
    }
    const auto end = rest.find_first_of("?#");
    std::string path(rest.substr(0, end));
    return path.empty() ? "/" : path;
}

// Only leading '&' or '?' and trailing '=' are removed, so "&id=" gives "id"; an '=' in the middle
// of the piece stays.
std::string FormFieldName(std::string_view piece) {
    while (!piece.empty() && (piece.front() == '&' || piece.front() == '?')) piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == '=') piece.remove_suffix(1);
    return std::string(piece);
}

ServiceContract BuildServiceContract() {
    ServiceContract c;
    c.productName = std::string(tenant::kProductName);
    c.version = std::string(tenant::kVersion);
    c.defaultUpdateAddress = std::string(tenant::kDefaultUpdateAddress);
    c.defaultPort = tenant::kDemoPort;

    // The content exchange as the player's own client sees it, so the two cannot drift apart.
    const ContentApi api = BuildContentApi();
    c.contentPath = api.path;
    c.tokenField = FormFieldName(api.tokenPiece);
    c.idField = FormFieldName(api.idPiece);
    c.memberData = api.memberData;
    c.memberType = api.memberType;
    c.memberAddress = api.memberAddress;
    c.memberVideoLink = api.memberVideoLink;
    c.memberWatermark = api.memberWatermark;
    c.memberTitle = api.memberTitle;
    c.memberScriptNumber = api.memberScriptNumber;

    // Only the path of each address is kept; the host and port are dropped.
    c.videoScriptPath = PathOfAddress(api.videoScriptAddress);
    c.versionPath = PathOfAddress(UnscrambleToString(tenant::kVersionPath));
    c.versionDefaultPath = PathOfAddress(UnscrambleToString(tenant::kVersionDefaultAddress));
    c.startPath = PathOfAddress(UnscrambleToString(tenant::kStartAddress));
    c.homePath = PathOfAddress(UnscrambleToString(tenant::kHomeAddress));

    // These three values stay as unscrambled text in the contract for the whole life of the
    // returned object.
    c.extraHeaderName1 = UnscrambleToString(tenant::kExtraHeaderName1);
    c.extraHeaderName2 = UnscrambleToString(tenant::kExtraHeaderName2);
    c.extraHeaderValue = UnscrambleToString(tenant::kExtraHeaderValue);
    return c;
}

}  // namespace demo
