// The process's link parser: the application profile, the build's scheme name and link key,
// and the shared platform client (real transport).

#include "links/scheme_link.h"
#include "tenant_profile.h"
#include "util/text.h"

bool ParseSchemeArgs(const std::u16string& payload, std::string& errorCode) {
    AppProfile& profile = GetAppProfile();
    SchemeLinkServices services;
    services.schemeName = profile.schemeName;
    services.linkKey = tenant::kLinkKey;
    services.unsignedEnvelopes =
        tenant::kAcceptUnsignedLinks ? UnsignedEnvelopes::kAccept : UnsignedEnvelopes::kRefuse;
    services.getContentData = [](std::u16string_view base, const std::string& id,
                                 const std::string& token, std::string* message) {
        return GetContentData(base, id, token, message);
    };
    services.selectContent = [](const ContentRecord& record, AppProfile& target) {
        SelectContent(record, target);
    };
    return ParseSchemeArgs(payload, errorCode, profile, services);
}
