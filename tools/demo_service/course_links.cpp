/*
 * Makes the demo course's scheme links. MakeCourseItemLink unscrambles the tenant link key and has
 * MakeSchemeLink seal the demo token, the item's content link id and the tenant domain. For items
 * marked tamperedLink it passes the result through DamageLink. Any exception while making a link
 * becomes nothing.
 */
#include "course_links.h"

#include <exception>
#include <vector>

#include <nlohmann/json.hpp>

#include "links/link_maker.h"
#include "tenant_profile.h"
#include "util/scrambled.h"
#include "util/text.h"

namespace demo {

namespace {

// Changes one character of the content link id's ciphertext and keeps its MAC, as a link
// altered on its way would be.
std::optional<std::string> DamageLink(const std::string& link) {
    // Expects exactly three colon-separated fields after the first colon. The `<=` lets a trailing
    // empty field count, so "s:a:b:" yields "a", "b" and "".
    const auto colon = link.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = colon + 1;
    while (start <= link.size()) {
        const auto end = link.find(':', start);
        fields.push_back(link.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (fields.size() != 3) return std::nullopt;

    // Parsing without exceptions yields a discarded value on bad JSON. That value is not an
    // object, so the function returns nothing.
    auto envelope = nlohmann::json::parse(Base64Decode(fields[1]), nullptr, false);
    if (!envelope.is_object() || !envelope.contains("value") || !envelope["value"].is_string())
        return std::nullopt;
    std::string value = envelope["value"].get<std::string>();
    if (value.empty()) return std::nullopt;
    // "A" becomes "B" and any other character becomes "A", so the value always changes.
    value[0] = value[0] == 'A' ? 'B' : 'A';
    envelope["value"] = value;
    fields[1] = Base64Encode(envelope.dump());
    return link.substr(0, colon + 1) + fields[0] + ":" + fields[1] + ":" + fields[2];
}

}  // namespace

std::optional<std::string> MakeCourseItemLink(const CourseItem& item,
                                              std::string_view tenantDomain) {
    try {
        const SecretText key = Unscramble(tenant::kLinkKey);
        const std::string link =
            MakeSchemeLink(tenant::kSchemeName,
                           LinkFields{std::string(kDemoStudentToken), item.contentLinkId,
                                      std::string(tenantDomain)},
                           key.view());
        if (item.tamperedLink) return DamageLink(link);
        return link;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace demo
