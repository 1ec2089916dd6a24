/*
 * Decides, for each request, whether to answer it locally or let it go out, and which headers it
 * must gain or lose. Local answers are 403 for insecure platform requests, 404 for service-worker
 * scripts and 503 when the identity is needed but missing. A request that goes out gets the
 * desktop identity only on platform hosts or qualifying tenant documents. It then gets the
 * window's header rules that match it. The settings are also written to JSON and read back with
 * the same keys and enum spellings, so the web process can rebuild them.
 */
#include "host/request_filter.h"

#include <nlohmann/json.hpp>

#include "base/url_rules.h"
#include "host/tenant_domains.h"
#include "service/desktop_identity.h"
#include "util/text.h"

namespace WebView {

// Every step sits in try/catch or catch, so a page without service-worker support never sees an
// error; register resolves to a stub whose unregister and update also resolve, so page code
// calling them keeps working.
const char16_t kServiceWorkerGuardScript[] =
    u"(() => {  try {    if ('serviceWorker' in navigator) {      "
    u"navigator.serviceWorker.getRegistrations().then(rs => rs.forEach(r => "
    u"r.unregister())).catch(() => {});      navigator.serviceWorker.register = () => "
    u"Promise.resolve({ unregister: () => Promise.resolve(true), update: () => Promise.resolve() "
    u"});    }  } catch(e) {}})();";

namespace {

// Paths of the portal's service-worker scripts; matched anywhere in the lower-cased address.
constexpr std::u16string_view kServiceWorkerPaths[] = {u"/front/sw.js", u"/select-tenants-sw.js",
                                                       u"/front/workbox-"};

// The headers and strip fields stay empty, since an answered request never goes out.
FilterDecision Answer(int status, const char* reason) {
    FilterDecision decision;
    decision.answered = true;
    decision.status = status;
    decision.reason = reason;
    return decision;
}

// Sets a header, replacing an earlier one of the same name (names compare without case).
void SetHeader(std::vector<HeaderPair>& headers, const HeaderPair& pair) {
    // A linear scan replaces the first header with the same lower-cased name in place, keeping its
    // position; so a window rule named like an identity header overrides that identity value.
    const std::string lowered = ToLowerAscii(pair.name);
    for (auto& existing : headers) {
        if (ToLowerAscii(existing.name) == lowered) {
            existing = pair;
            return;
        }
    }
    headers.push_back(pair);
}

bool InScope(const RequestHeaderRule& rule, std::u16string_view uri, std::u16string_view lowered,
             std::u16string_view portal) {
    // Platform-scoped rules ignore their markers entirely.
    if (rule.scope == RuleScope::kPlatformHosts) return IsPlatformHost(uri, portal);
    for (const auto& marker : rule.urlMarkers) {
        // Markers are searched in the already lower-cased URI, so an upper-case marker never
        // matches; empty markers are skipped because they would match every URI.
        if (!marker.empty() && lowered.find(FromUtf8(marker)) != std::u16string_view::npos)
            return true;
    }
    return false;
}

std::string RuleValueFor(const RequestHeaderRule& rule, std::u16string_view portal) {
    if (rule.valueSource == RuleValue::kFixed) return rule.value;
    std::u16string_view trimmed = portal;
    if (!trimmed.empty() && trimmed.back() == u'/') trimmed.remove_suffix(1);
    return ToUtf8(trimmed);
}

}  // namespace

FilterDecision DecideRequest(const RequestFilterSettings& settings, std::u16string_view uri,
                             bool isDocument, bool redirectsUnseen) {
    const std::u16string_view portal = settings.portalAddress;
    // This check comes first, so an insecure platform request is refused even when it is a
    // service-worker script.
    if (IsInsecurePlatformRequest(uri, portal)) return Answer(403, "HTTPS required");

    const std::u16string lowered = ToLowerCopy(uri);
    // The match covers the whole lowered URI, query included, so ".../front/workbox-abc.js" and
    // any address with "/front/sw.js" in its query both get 404.
    for (const auto path : kServiceWorkerPaths) {
        if (lowered.find(path) != std::u16string::npos) return Answer(404, "Not Found");
    }

    const bool tenantDocument = settings.identityOnTenantDocuments && isDocument &&
                                IsOnTenantDomains(uri, settings.tenantDomains);
    // The identity is never sent when redirects will be followed unseen, because the headers would
    // then travel to the redirect target.
    const bool needsIdentity =
        !redirectsUnseen && (IsPlatformHost(uri, portal) ||
                             (tenantDocument && !TenantDocumentOrigin(uri, portal).empty()));

    FilterDecision decision;
    if (needsIdentity) {
        // The request is refused, not sent without the identity; in this case no header rule is
        // evaluated.
        if (!settings.identity) return Answer(503, "Desktop identity unavailable");
        for (const auto& pair : *settings.identity) SetHeader(decision.setHeaders, pair);
    } else {
        // Any request that does not get the identity is marked for stripping, because a redirect
        // from a platform host may have carried identity headers over.
        decision.stripIdentity = true;
    }
    for (const auto& rule : settings.headerRules) {
        // Rules without a name are neither set nor stripped.
        if (rule.name.empty()) continue;
        const bool platformOnly = rule.scope == RuleScope::kPlatformHosts;
        // Example: with redirectsUnseen true, a request to a platform host has needsIdentity
        // false, so a platform-only rule is skipped and its name goes into stripHeaders.
        if ((platformOnly && redirectsUnseen) || !InScope(rule, uri, lowered, portal)) {
            // A platform-only header that a redirect from a platform host carried over.
            if (rule.scope == RuleScope::kPlatformHosts && !needsIdentity)
                decision.stripHeaders.push_back(rule.name);
            continue;
        }
        std::string value = RuleValueFor(rule, portal);
        // An empty value sets nothing, so a portal-sourced rule with an empty portal address adds
        // no header.
        if (!value.empty()) SetHeader(decision.setHeaders, {rule.name, std::move(value)});
    }
    return decision;
}

bool IsIdentityOrSecretHeaderName(std::string_view name) {
    return IsIdentityHeaderName(name) || IsSecretHeaderName(name);
}

std::string SerializeFilterSettings(const RequestFilterSettings& settings) {
    nlohmann::json root;
    root["portal"] = ToUtf8(settings.portalAddress);
    if (settings.identity) {
        nlohmann::json pairs = nlohmann::json::array();
        // Each pair becomes a two-element array [name, value], which ParseFilterSettings reads
        // back by index.
        for (const auto& pair : *settings.identity) pairs.push_back({pair.name, pair.value});
        root["identity"] = std::move(pairs);
    } else {
        // An unavailable identity is an explicit null, not a missing key, because
        // ParseFilterSettings requires the key through at().
        root["identity"] = nullptr;
    }
    root["tenantDocuments"] = settings.identityOnTenantDocuments;
    root["tenantDomains"] = settings.tenantDomains;
    nlohmann::json rules = nlohmann::json::array();
    for (const auto& rule : settings.headerRules) {
        // The enums are written as strings; ParseFilterSettings rejects any other spelling.
        rules.push_back({{"scope", rule.scope == RuleScope::kPlatformHosts ? "platform" : "url"},
                         {"markers", rule.urlMarkers},
                         {"name", rule.name},
                         {"source", rule.valueSource == RuleValue::kFixed ? "fixed" : "portal"},
                         {"value", rule.value}});
    }
    root["rules"] = std::move(rules);
    // Invalid UTF-8 in a value must not make the dump throw.
    return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<RequestFilterSettings> ParseFilterSettings(std::string_view json) {
    // With exceptions turned off, malformed text gives a discarded value instead of throwing.
    const auto root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    // A missing key, a wrong type or a missing index makes at() or get() throw, and the catch
    // below turns any of these into nullopt.
    try {
        RequestFilterSettings settings;
        settings.portalAddress = FromUtf8(root.at("portal").get<std::string>());
        const auto& identity = root.at("identity");
        if (!identity.is_null()) {
            std::vector<HeaderPair> pairs;
            for (const auto& pair : identity) {
                // Each identity element must hold at least two string entries, otherwise the whole
                // parse fails.
                pairs.push_back({pair.at(0).get<std::string>(), pair.at(1).get<std::string>()});
            }
            settings.identity = std::move(pairs);
        }
        settings.identityOnTenantDocuments = root.at("tenantDocuments").get<bool>();
        settings.tenantDomains = root.at("tenantDomains").get<std::vector<std::string>>();
        for (const auto& item : root.at("rules")) {
            RequestHeaderRule rule;
            const auto scope = item.at("scope").get<std::string>();
            // An unknown scope rejects the whole settings rather than skipping just that rule.
            if (scope != "platform" && scope != "url") return std::nullopt;
            rule.scope = scope == "platform" ? RuleScope::kPlatformHosts : RuleScope::kUrlContains;
            rule.urlMarkers = item.at("markers").get<std::vector<std::string>>();
            rule.name = item.at("name").get<std::string>();
            const auto source = item.at("source").get<std::string>();
            if (source != "fixed" && source != "portal") return std::nullopt;
            rule.valueSource =
                source == "fixed" ? RuleValue::kFixed : RuleValue::kPortalWithoutTrailingSlash;
            rule.value = item.at("value").get<std::string>();
            settings.headerRules.push_back(std::move(rule));
        }
        return settings;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace WebView
