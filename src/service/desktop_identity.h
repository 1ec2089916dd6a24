#pragma once
// The desktop request identity: seven headers that carry the device key and device name on every
// request to a platform host and never on a request to any other host. Used by the platform
// HTTP client (header decision below) and by the browser host (request filter, navigation).

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HttpHeader {
    std::u16string name;
    std::u16string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// Default headers of a client: name to value, ordered by name.
using HttpHeaderMap = std::map<std::u16string, std::u16string>;

inline constexpr std::string_view kDesktopIdentityUnavailable = "Desktop identity unavailable";
inline constexpr std::size_t kDesktopIdentityHeaderCount = 7;

// The seven identity pairs in their fixed order, or nothing when the key or the name is empty.
std::optional<HttpHeaders> DesktopIdentityHeaders(std::u16string_view deviceKey,
                                                  std::u16string_view deviceName);

// The same for this process's device key and device name (computed once per process, on first
// use, on any thread). Defined apart from the pure rules above, so that code which only needs
// those does not link the device-facts adapter.
std::optional<HttpHeaders> DesktopIdentityHeaders();

// True when the name, in any letter case, is one of the seven identity header names.
bool IsIdentityHeaderName(std::u16string_view name);
bool IsIdentityHeaderName(std::string_view name);

// True for the secret header ("x-secret" in any letter case), which only platform hosts may see.
bool IsSecretHeaderName(std::u16string_view name);
bool IsSecretHeaderName(std::string_view name);

// Produces the identity on demand (the header decision asks only for platform hosts).
using DesktopIdentitySource = std::function<std::optional<HttpHeaders>()>;

// The header decision for one request of the platform HTTP client, applied to the request's own
// copy of the default headers:
// - platform host (IsPlatformHost against portalAddress): every identity-named default is
//   replaced by the seven identity pairs, each present exactly once; nothing (the request must
//   fail with kDesktopIdentityUnavailable and not be sent) when the identity is unavailable;
// - any other host: identity-named and secret headers are removed, nothing is added.
std::optional<HttpHeaderMap> DecideRequestHeaders(std::u16string_view address,
                                                  std::u16string_view portalAddress,
                                                  HttpHeaderMap headers,
                                                  const DesktopIdentitySource& identity);
