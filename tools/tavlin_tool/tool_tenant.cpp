/*
 * Builds the tenant values the support tool uses, either from the build's compiled constants or
 * from a JSON profile file layered over them. ReadToolTenant starts from BuildToolTenant and
 * requires a scheme name and a link key from the file. It replaces other members only where the
 * file holds a value of the right JSON type. In both paths the link key is held scrambled in
 * memory.
 */
#include "tool_tenant.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tenant_profile.h"

namespace {

// XORs each byte with the scramble byte for its position. The output therefore has the same length
// as the text, and each byte's result depends on where it sits.
std::vector<unsigned char> Scramble(std::string_view text) {
    std::vector<unsigned char> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<unsigned char>(text[i]) ^ ScrambleKeyAt(i);
    return bytes;
}

// Leaves out unchanged when the object is not an object, lacks the member, or holds a non-string
// there. A missing or mistyped member therefore keeps the value it had before.
void ReadIfString(const nlohmann::json& object, const char* name, std::string& out) {
    if (object.is_object() && object.contains(name) && object.at(name).is_string())
        out = object.at(name).get<std::string>();
}

}  // namespace

ToolTenant BuildToolTenant() {
    ToolTenant tenant;
    tenant.schemeName = std::string(tenant::kSchemeName);
    tenant.portalAddress = std::string(tenant::kPortalAddress);
    tenant.api = BuildContentApi();
    tenant.acceptUnsignedLinks = tenant::kAcceptUnsignedLinks;
    tenant.scrambledLinkKey.assign(tenant::kLinkKey.bytes,
                                   tenant::kLinkKey.bytes + tenant::kLinkKey.size);
    return tenant;
}

std::optional<ToolTenant> ReadToolTenant(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the tenant profile " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    // With exceptions off, malformed JSON yields a discarded value instead of a throw.
    const nlohmann::json profile = nlohmann::json::parse(text.str(), nullptr, false);
    if (profile.is_discarded() || !profile.is_object()) {
        error = "the tenant profile " + path + " is not a JSON object";
        return std::nullopt;
    }
    const nlohmann::json scrambled =
        profile.contains("scrambled") ? profile.at("scrambled") : nlohmann::json::object();
    ToolTenant tenant = BuildToolTenant();
    // Cleared so that the build's scheme name cannot pass the required-member check below.
    tenant.schemeName.clear();
    std::string key;
    ReadIfString(profile, "scheme_name", tenant.schemeName);
    ReadIfString(scrambled, "link_key", key);
    if (tenant.schemeName.empty() || key.empty()) {
        error = "the tenant profile " + path + " lacks scheme_name or scrambled.link_key";
        return std::nullopt;
    }
    tenant.scrambledLinkKey = Scramble(key);
    // The plain key text is wiped once its scrambled copy exists.
    SecureWipe(key.data(), key.size());
    ReadIfString(profile, "portal_address", tenant.portalAddress);
    if (const auto accept = profile.find("accept_unsigned_links");
        accept != profile.end() && accept->is_boolean())
        tenant.acceptUnsignedLinks = accept->get<bool>();
    ContentApi& api = tenant.api;
    ReadIfString(scrambled, "content_api_path", api.path);
    ReadIfString(scrambled, "content_body_token_piece", api.tokenPiece);
    ReadIfString(scrambled, "content_body_id_piece", api.idPiece);
    ReadIfString(scrambled, "member_data", api.memberData);
    ReadIfString(scrambled, "member_type", api.memberType);
    ReadIfString(scrambled, "member_address", api.memberAddress);
    ReadIfString(scrambled, "member_video_link", api.memberVideoLink);
    ReadIfString(scrambled, "member_watermark", api.memberWatermark);
    ReadIfString(scrambled, "member_script_number", api.memberScriptNumber);
    ReadIfString(scrambled, "video_script_address", api.videoScriptAddress);
    return tenant;
}
