#pragma once
// The one definition of host parsing and of what counts as a platform host, shared by the
// browser host's request filter, the platform HTTP client, the desktop identity and the windows.
//
// Every function is pure and safe on any thread. The domain lists are the build's (tenant
// profile); the portal address is always passed in. Each function exists for UTF-16 text (the
// program's own strings) and for UTF-8 text (addresses as the browser engine and the network
// hand them over); both give the same answer for the same address.

#include <string>
#include <string_view>

// Lower-cased host of an "http://" or "https://" URL, without its port; empty for anything not
// accepted (user information, "%" escapes, bracketed literals, bad ports, stray dots, characters
// outside a-z 0-9 "-" ".").
std::u16string HostOf(std::u16string_view url);
std::string HostOf(std::string_view url);

// The host equals the domain or ends with "." followed by it (sub-domains match, look-alikes
// without the dot do not).
bool HostMatchesDomain(std::u16string_view host, std::u16string_view domain);
bool HostMatchesDomain(std::string_view host, std::string_view domain);

// The host is (a sub-domain of) one of the meeting-service domains.
bool IsMeetingServiceHost(std::u16string_view host);
bool IsMeetingServiceHost(std::string_view host);

// "localhost" or "127.0.0.1" exactly (hosts as HostOf returns them).
bool IsLocalHost(std::u16string_view host);
bool IsLocalHost(std::string_view host);

// The URL's host is a platform domain (or below one), a local host, or the portal's host (or
// below it); never a meeting-service host. portalUrl may be given without a scheme.
bool IsPlatformHost(std::u16string_view url, std::u16string_view portalUrl);
bool IsPlatformHost(std::string_view url, std::string_view portalUrl);

// The origin (scheme and authority, as written) of a URL on a tenant's own domain; only while
// the portal itself is on the primary platform domain. Empty otherwise.
std::u16string TenantDocumentOrigin(std::u16string_view url, std::u16string_view portalUrl);
std::string TenantDocumentOrigin(std::string_view url, std::string_view portalUrl);

// Plain http to a platform host (local hosts excepted).
bool IsInsecurePlatformRequest(std::u16string_view url, std::u16string_view portalUrl);
bool IsInsecurePlatformRequest(std::string_view url, std::string_view portalUrl);

// A local host, or https to a platform host or to a trusted meeting service (camera and
// microphone may be granted to it).
bool IsTrustedMediaOrigin(std::u16string_view url, std::u16string_view portalUrl);
bool IsTrustedMediaOrigin(std::string_view url, std::string_view portalUrl);
