// The process's link parser: the session state, the build's scheme name and link key,
// and the shared platform client (real transport).

#include "app/process_wiring.h"
#include "base/build_profile.h"
#include "base/session_state.h"
#include "links/scheme_link.h"
#include "tenant_profile.h"
#include "util/text.h"

bool ParseSchemeArgs(const std::u16string& payload, std::string& errorCode) {
    SessionState& profile = ProcessSession();
    SchemeLinkServices services;
    services.schemeName = TheBuildProfile().schemeName;
    services.linkKey = tenant::kLinkKey;
    services.unsignedEnvelopes =
        tenant::kAcceptUnsignedLinks ? UnsignedEnvelopes::kAccept : UnsignedEnvelopes::kRefuse;
    services.getContentData = [](std::u16string_view base, const std::string& id,
                                 const std::string& token, std::string* message) {
        return GetContentData(base, id, token, message);
    };
    services.selectContent = [](const ContentRecord& record, SessionState& target) {
        SelectContent(record, target);
    };
    return ParseSchemeArgs(payload, errorCode, profile, services);
}
