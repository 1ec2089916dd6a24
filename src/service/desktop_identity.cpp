/*
 * Builds the seven identity header pairs and filters a client's default headers for each request.
 * Names are lowered before they are compared with the fixed name table, and the UTF-8 overloads
 * convert and then delegate. DecideRequestHeaders first strips the identity-named defaults, and on
 * hosts that are not platform hosts also the secret header. Then, on a platform host only, it asks
 * the source and writes all seven pairs, giving nothing when the source is empty or returns a
 * different count.
 */
#include "service/desktop_identity.h"

#include <array>

#include "base/url_rules.h"
#include "util/text.h"

namespace {

// Order matters: DesktopIdentityHeaders reads this table by position, pairing 0 with "true", 1 and
// 3 with the key, 2 and 4 with the name, and 5 and 6 with "1".
constexpr std::array<std::u16string_view, kDesktopIdentityHeaderCount> kIdentityNames = {
    u"desktop-app", u"x-desktop-key", u"x-desktop-name",  u"x-dk-a1f9",
    u"x-dn-93xz",   u"x-desktop-app", u"x-tavlin-desktop"};

constexpr std::u16string_view kSecretName = u"x-secret";

}  // namespace

std::optional<HttpHeaders> DesktopIdentityHeaders(std::u16string_view deviceKey,
                                                  std::u16string_view deviceName) {
    if (deviceKey.empty() || deviceName.empty()) return std::nullopt;
    const std::u16string key(deviceKey);
    const std::u16string name(deviceName);
    return HttpHeaders{
        {std::u16string(kIdentityNames[0]), u"true"}, {std::u16string(kIdentityNames[1]), key},
        {std::u16string(kIdentityNames[2]), name},    {std::u16string(kIdentityNames[3]), key},
        {std::u16string(kIdentityNames[4]), name},    {std::u16string(kIdentityNames[5]), u"1"},
        {std::u16string(kIdentityNames[6]), u"1"},
    };
}

bool IsIdentityHeaderName(std::u16string_view name) {
    const std::u16string lowered = ToLowerCopy(name);
    for (std::u16string_view identityName : kIdentityNames) {
        if (lowered == identityName) return true;
    }
    return false;
}

bool IsIdentityHeaderName(std::string_view name) {
    return IsIdentityHeaderName(FromUtf8(name));
}

bool IsSecretHeaderName(std::u16string_view name) {
    return ToLowerCopy(name) == kSecretName;
}

bool IsSecretHeaderName(std::string_view name) {
    return IsSecretHeaderName(FromUtf8(name));
}

std::optional<HttpHeaderMap> DecideRequestHeaders(std::u16string_view address,
                                                  std::u16string_view portalAddress,
                                                  HttpHeaderMap headers,
                                                  const DesktopIdentitySource& identity) {
    const bool platformHost = IsPlatformHost(address, portalAddress);
    // Identity-named defaults go in both cases: on a platform host the real identity replaces
    // them (so that each identity header is sent once, whatever the letter case of a default),
    // elsewhere they must never leave the machine.
    for (auto it = headers.begin(); it != headers.end();) {
        // Example: defaults {"X-Desktop-Key", "Accept", "X-Secret"} leave only "Accept" for a host
        // that is not a platform host; on a platform host, "Accept" and "X-Secret" stay and the
        // seven lowercase identity names are added.
        const bool drop =
            IsIdentityHeaderName(it->first) || (!platformHost && IsSecretHeaderName(it->first));
        // erase returns the following element, so the iterator moves forward only when the entry
        // is kept.
        it = drop ? headers.erase(it) : std::next(it);
    }
    if (!platformHost) return headers;

    std::optional<HttpHeaders> pairs = identity ? identity() : std::nullopt;
    // An empty source function counts as unavailable identity, just as a missing or short result
    // does.
    if (!pairs || pairs->size() != kDesktopIdentityHeaderCount) return std::nullopt;
    for (HttpHeader& pair : *pairs) headers[std::move(pair.name)] = std::move(pair.value);
    return headers;
}
