#pragma once
// The request filter of the browser host as a pure decision over data: the portal address, the
// desktop identity, whether tenant documents get the identity, and the window's own header
// rules. The browser engine applies it to every request of every frame (on Linux inside the
// web process, which receives the data as JSON).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace WebView {

// One request header; name ASCII, value UTF-8.
struct HeaderPair {
    std::string name;
    std::string value;
    bool operator==(const HeaderPair&) const = default;
};

// Which requests a window's header rule applies to.
enum class RuleScope {
    kPlatformHosts,  // IsPlatformHost(uri, portal)
    kUrlContains,    // the lower-cased URI contains one of the markers
};

// Where a header rule's value comes from.
enum class RuleValue {
    kFixed,                       // `value` as written
    kPortalWithoutTrailingSlash,  // the portal address with one trailing "/" dropped
};

// A window's own header rule: set `name` on the requests in scope that the filter let
// through. A rule whose value comes out empty sets nothing.
struct RequestHeaderRule {
    RuleScope scope = RuleScope::kPlatformHosts;
    std::vector<std::string> urlMarkers;  // lower case; for kUrlContains
    std::string name;
    RuleValue valueSource = RuleValue::kFixed;
    std::string value;
    bool operator==(const RequestHeaderRule&) const = default;
};

struct RequestFilterSettings {
    std::u16string portalAddress;
    // The seven pairs of the desktop request identity; nullopt when it is unavailable.
    std::optional<std::vector<HeaderPair>> identity;
    bool identityOnTenantDocuments = false;
    // The tenant's own domains (lower case); when not empty, only documents on them (or on the
    // platform's domains) count as tenant documents.
    std::vector<std::string> tenantDomains;
    std::vector<RequestHeaderRule> headerRules;
    bool operator==(const RequestFilterSettings&) const = default;
};

// What to do with one request.
struct FilterDecision {
    // When answered, the request does not go out: it gets an empty text/plain response.
    bool answered = false;
    int status = 0;
    std::string reason;
    // Headers to set on a request that goes out, in order (identity first, then window rules).
    std::vector<HeaderPair> setHeaders;
    // The request must not carry the identity: every header named like an identity header or
    // the secret header is removed before setHeaders are applied (a redirect from a platform
    // host may have carried them over).
    bool stripIdentity = false;
    // Names of the window's platform-only header rules, on a request that must not carry the
    // identity: removed as well, for the same reason.
    std::vector<std::string> stripHeaders;
};

// Header names that only requests to platform hosts may carry (any letter case).
bool IsIdentityOrSecretHeaderName(std::string_view name);

inline constexpr char kPlainAnswerContentType[] = "text/plain";

// isDocument: the request loads a document (top-level page or frame), when the engine can
// tell; false otherwise. redirectsUnseen: the engine will follow this request's redirects
// without asking the filter again (so a header set now would travel to wherever the platform
// redirects it); such a request never gets the identity or a platform-only header.
FilterDecision DecideRequest(const RequestFilterSettings& settings, std::u16string_view uri,
                             bool isDocument, bool redirectsUnseen = false);

// The settings as JSON text for the web process, and back. Parsing rejects malformed text.
std::string SerializeFilterSettings(const RequestFilterSettings& settings);
std::optional<RequestFilterSettings> ParseFilterSettings(std::string_view json);

// The service-worker guard run in every document: unregisters existing service workers and
// makes registration a no-op.
extern const char16_t kServiceWorkerGuardScript[];

}  // namespace WebView
