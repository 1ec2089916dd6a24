/*
 * Builds the address to ask, fetches the answer through an HTTP client and turns its JSON into a
 * VersionCheckResult. CheckForUpdate calls VersionCheckAddress, then ReadVersionAnswer on a
 * successful body. The two helpers in the anonymous namespace read "version" and "is_required"
 * however the server typed them. Each stage gives back a default result, meaning no update, when
 * it fails or throws, so callers never see an exception.
 */
#include "update/version_check.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "base/session_state.h"
#include "base/startup_rules.h"
#include "service/http_client.h"
#include "tenant_profile.h"
#include "util/bounded_json.h"
#include "util/scrambled.h"
#include "util/text.h"
#include "util/trace.h"

namespace {

// A JSON number as a double; numeric text by its longest decimal prefix; 0 for anything else.
double VersionNumber(const nlohmann::json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        // Infinity or NaN count as 0, so they never beat a positive running version.
        return std::isfinite(number) ? number : 0.0;
    }
    if (value.is_string()) {
        double number = 0.0;
        if (ParseLeadingDecimal(value.get_ref<const std::string&>(), number)) return number;
    }
    return 0.0;
}

// Mandatory for a number whose whole part is 1 or for the text "1" exactly.
bool IsRequiredValue(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>() == 1;
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() == 1;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 1.9 truncates to 1 and counts as mandatory; 0.5 or 2.0 do not. A JSON boolean true takes
        // none of these branches and is not mandatory.
        return std::isfinite(number) && std::trunc(number) == 1.0;
    }
    return value.is_string() && value.get_ref<const std::string&>() == "1";
}

}  // namespace

std::u16string VersionCheckAddress(std::u16string_view baseAddress) {
    const std::u16string base = NormalizeBaseAddress(baseAddress);
    if (base.empty())
        return FromUtf8(OnRunPortal(UnscrambleToString(tenant::kVersionDefaultAddress)));
    return base + FromUtf8(UnscrambleToString(tenant::kVersionPath));
}

VersionCheckResult ReadVersionAnswer(std::string_view body, double runningVersion) {
    VersionCheckResult result;
    try {
        const nlohmann::json answer = ParseBoundedJson(body);
        if (answer.is_discarded() || !answer.is_object()) return result;
        const auto version = answer.find("version");
        if (version == answer.end()) return result;
        // Written as a negation so that an equal version means no update: running 1.4 against
        // "1.40" stops here, against 1.5 it goes on.
        if (!(VersionNumber(*version) > runningVersion)) return result;
        result.updateAvailable = true;
        if (const auto required = answer.find("is_required"); required != answer.end()) {
            result.isRequired = IsRequiredValue(*required);
        }
        // A link of any other JSON type is ignored and leaves the link empty.
        if (const auto link = answer.find("link"); link != answer.end() && link->is_string()) {
            result.link = FromUtf8(link->get_ref<const std::string&>());
        }
    } catch (...) {
        TraceCurrentException("read version answer");
        // The answer is read no further; what was decided so far stands.
    }
    return result;
}

VersionCheckResult CheckForUpdate(PlatformHttpClient& client, double runningVersion,
                                  std::u16string_view baseAddress) {
    try {
        const HttpResult answer = client.GET(VersionCheckAddress(baseAddress));
        if (!answer.ok) return {};
        return ReadVersionAnswer(answer.body, runningVersion);
    } catch (...) {
        TraceCurrentException("version check");
        return {};
    }
}
