/*
 * Sends HTTP requests through a pluggable transport after checking and shaping them. CrackAddress
 * splits an address into a lower-case scheme and host, a port (explicit or the scheme default) and
 * an escaped path and query. Request allows https, or plain http only to the local host, and
 * copies the default headers under a lock. DecideRequestHeaders settles the final set, and each
 * header passes PutHeader before the transport sends it. A process-wide cancel flag, checked
 * before and after sending, turns the outcome into a cancellation, and every failure comes back as
 * an HttpResult with an error text, never a throw.
 */
#include "service/http_client.h"

#include <atomic>
#include <cstdio>

#include "base/url_rules.h"
#include "util/text.h"
#include "util/trace.h"

namespace {

// Limits in UTF-16 units; a longer host or path-and-query makes the address unparseable.
constexpr std::size_t kHostLimit = 256;
constexpr std::size_t kPathLimit = 2048;

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

char16_t LowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c;
}

// A letter first, then letters, digits, "+", "-" or ".".
bool IsSchemeText(std::u16string_view scheme) {
    if (scheme.empty() || !IsAsciiLetter(scheme.front())) return false;
    for (char16_t c : scheme) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.') {
            return false;
        }
    }
    return true;
}

// Only ASCII letters, digits, "-", "." and "_" are allowed, so any other character, including a
// percent escape, makes the address unparseable.
bool IsHostNameUnit(char16_t c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_';
}

// Hex digits, ":" and "." only; e.g. "[::1]" and "[fe80::1]" pass, while a zone id with "%" does
// not.
bool IsIpLiteralUnit(char16_t c) {
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' ||
           c == u'.';
}

// Bytes that may not travel raw in a request line are sent as %XX (the stack would escape them
// the same way or refuse the address).
std::string EscapePathAndQuery(std::u16string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string bytes = ToUtf8(text);
    std::string escaped;
    escaped.reserve(bytes.size());
    // Works on UTF-8 bytes, so each byte of a non-ASCII character gets its own escape; e.g. "é"
    // becomes "%C3%A9" and a space "%20". An existing "%" passes through, so escaped text is not
    // escaped twice.
    for (unsigned char b : bytes) {
        const bool unsafe = b <= 0x20 || b >= 0x7F || b == '"' || b == '<' || b == '>' ||
                            b == '\\' || b == '^' || b == '`' || b == '{' || b == '|' || b == '}';
        if (unsafe) {
            escaped.push_back('%');
            escaped.push_back(kHex[b >> 4]);
            escaped.push_back(kHex[b & 0x0F]);
        } else {
            escaped.push_back(static_cast<char>(b));
        }
    }
    return escaped;
}

// Header lines are built from these texts; a name or value that could end the line early or
// smuggle a second header is never sent.
bool IsSafeHeaderText(std::string_view text) {
    for (char c : text) {
        // CR, LF or NUL anywhere in the text rejects it.
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

bool IsSafeHeaderName(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        // Control characters, space, non-ASCII bytes and ":" are refused.
        if (c <= 0x20 || c >= 0x7F || c == ':') return false;
    }
    return true;
}

// Lengths are the stack's to compute; a caller's own would desynchronise the exchange.
bool IsFramingHeader(std::string_view name) {
    // Compared case-insensitively, so "Content-Length" and "CONTENT-LENGTH" are both dropped.
    const std::string lowered = ToLowerAscii(name);
    return lowered == "content-length" || lowered == "transfer-encoding";
}

// Adds a header, replacing one of the same name in any letter case.
void PutHeader(std::vector<std::pair<std::string, std::string>>& headers, std::string name,
               std::string value) {
    // A rejected header is dropped silently; the request still goes out without it.
    if (!IsSafeHeaderName(name) || !IsSafeHeaderText(value) || IsFramingHeader(name)) return;
    const std::string lowered = ToLowerAscii(name);
    // E.g. with "accept" already present, putting "Accept" replaces both name and value in place,
    // keeping its position in the list.
    for (auto& [existingName, existingValue] : headers) {
        if (ToLowerAscii(existingName) == lowered) {
            existingName = std::move(name);
            existingValue = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace

namespace {
// Process-wide and one-way: nothing here clears it, so once set, every later request on any client
// is refused.
std::atomic<bool> g_requestsCancelled{false};
}  // namespace

void CancelHttpRequests() {
    g_requestsCancelled = true;
}

bool HttpRequestsCancelled() {
    return g_requestsCancelled;
}

std::u16string NormalizeBaseAddress(std::u16string_view address) {
    std::u16string result(address);
    while (!result.empty() && (result.back() == u'/' || result.back() == u'\\')) result.pop_back();
    // Empty input stays empty.
    if (result.empty() || result.find(u"://") != std::u16string::npos) return result;
    return u"https://" + result;
}

std::optional<CrackedAddress> CrackAddress(std::u16string_view address) {
    const std::size_t separator = address.find(u"://");
    if (separator == std::u16string_view::npos) return std::nullopt;
    const std::u16string_view scheme = address.substr(0, separator);
    if (!IsSchemeText(scheme)) return std::nullopt;

    const std::size_t authorityStart = separator + 3;
    std::size_t authorityEnd = authorityStart;
    while (authorityEnd < address.size()) {
        const char16_t c = address[authorityEnd];
        // A backslash ends the authority just as a slash does.
        if (c == u'/' || c == u'?' || c == u'#' || c == u'\\') break;
        ++authorityEnd;
    }
    std::u16string_view authority = address.substr(authorityStart, authorityEnd - authorityStart);
    // Everything up to the last "@" is user info and is dropped; e.g. "u:p@host:8080" leaves
    // "host:8080".
    const std::size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos) authority.remove_prefix(at + 1);

    CrackedAddress cracked;
    for (char16_t c : scheme) cracked.scheme.push_back(static_cast<char>(LowerAscii(c)));

    std::u16string_view host;
    std::u16string_view portText;
    bool hasPort = false;
    // A bracketed IP literal keeps its brackets in the host; anything after "]" must be ":" and a
    // port.
    if (!authority.empty() && authority.front() == u'[') {
        const std::size_t close = authority.find(u']');
        if (close == std::u16string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        for (char16_t c : host.substr(1, host.size() - 2)) {
            if (!IsIpLiteralUnit(c)) return std::nullopt;
        }
        // "[]" alone is refused.
        if (host.size() <= 2) return std::nullopt;
        const std::u16string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != u':') return std::nullopt;
            hasPort = true;
            portText = rest.substr(1);
        }
    } else {
        // The first ":" splits host from port, so an unbracketed IPv6 address fails on its host or
        // port check.
        const std::size_t colon = authority.find(u':');
        host = authority.substr(0, colon);
        if (colon != std::u16string_view::npos) {
            hasPort = true;
            portText = authority.substr(colon + 1);
        }
        if (host.empty()) return std::nullopt;
        for (char16_t c : host) {
            if (!IsHostNameUnit(c)) return std::nullopt;
        }
    }
    if (host.size() > kHostLimit) return std::nullopt;
    for (char16_t c : host) cracked.host.push_back(static_cast<char>(LowerAscii(c)));

    if (hasPort && !portText.empty()) {
        // Leading zeros are allowed, as in the URL rules.
        while (portText.size() > 1 && portText.front() == u'0') portText.remove_prefix(1);
        if (portText.size() > 5) return std::nullopt;
        unsigned long port = 0;
        for (char16_t c : portText) {
            if (!IsAsciiDigit(c)) return std::nullopt;
            port = port * 10 + (c - u'0');
        }
        // Port 0 is refused. A scheme other than http or https with no port leaves port unset
        // here.
        if (port < 1 || port > 65535) return std::nullopt;
        cracked.port = static_cast<std::uint16_t>(port);
    } else if (cracked.scheme == "https") {
        cracked.port = 443;
    } else if (cracked.scheme == "http") {
        cracked.port = 80;
    }

    std::u16string_view rest = address.substr(authorityEnd);
    // The fragment is cut off; only path and query are sent.
    const std::size_t fragment = rest.find(u'#');
    if (fragment != std::u16string_view::npos) rest = rest.substr(0, fragment);
    if (rest.size() > kPathLimit) return std::nullopt;
    std::u16string path(rest);
    if (!path.empty() && path.front() == u'\\') path.front() = u'/';
    if (path.empty() || path.front() != u'/') path.insert(path.begin(), u'/');
    cracked.pathAndQuery = EscapePathAndQuery(path);
    return cracked;
}

PlatformHttpClient::PlatformHttpClient(std::unique_ptr<HttpTransport> transport,
                                       HttpClientEnvironment environment)
    : transport_(std::move(transport)), environment_(std::move(environment)) {}

HttpResult PlatformHttpClient::GET(std::u16string_view address) {
    return Request("GET", address, false, {}, {});
}

HttpResult PlatformHttpClient::POST(std::u16string_view address, std::string_view body,
                                    std::u16string_view contentType) {
    return Request("POST", address, true, body, contentType);
}

HttpResult PlatformHttpClient::PUT(std::u16string_view address, std::string_view body,
                                   std::u16string_view contentType) {
    return Request("PUT", address, true, body, contentType);
}

void PlatformHttpClient::SetDefaultHeader(std::u16string name, std::u16string value) {
    std::lock_guard<std::mutex> lock(headersLock_);
    defaultHeaders_[std::move(name)] = std::move(value);
}

HttpResult PlatformHttpClient::Request(std::string_view method, std::u16string_view address,
                                       bool hasBody, std::string_view body,
                                       std::u16string_view contentType) {
    HttpResult result;
    try {
        const std::optional<CrackedAddress> cracked = CrackAddress(address);
        if (!cracked) {
            result.error = kFailedToParseUrl;
            return result;
        }
        // Plain http only to the local machine; no other scheme at all. Nothing has been sent.
        const bool secure = cracked->scheme == "https";
        if (!secure && !(cracked->scheme == "http" && IsLocalHost(HostOf(address)))) {
            result.error = kHttpsRequired;
            return result;
        }
        if (!transport_) {
            result.error = kTransportUnavailable;
            return result;
        }

        // The lock is held only for the copy, so a SetDefaultHeader call during a send does not
        // change that request.
        HttpHeaderMap headers;
        {
            std::lock_guard<std::mutex> lock(headersLock_);
            headers = defaultHeaders_;
        }
        const std::u16string portal =
            environment_.portalAddress ? environment_.portalAddress() : std::u16string();
        // A nullopt from DecideRequestHeaders refuses the request before anything is sent; portal
        // is empty when the environment gives no portal callback.
        std::optional<HttpHeaderMap> decided =
            DecideRequestHeaders(address, portal, std::move(headers), environment_.identity);
        if (!decided) {
            result.error = kDesktopIdentityUnavailable;
            return result;
        }

        HttpTransportRequest request;
        request.method = std::string(method);
        request.secure = secure;
        request.host = cracked->host;
        request.port = cracked->port;
        request.pathAndQuery = cracked->pathAndQuery;
        // Decided headers go in first and Content-Type after, so a non-empty contentType replaces
        // a Content-Type among the defaults.
        for (const auto& [name, value] : *decided)
            PutHeader(request.headers, ToUtf8(name), ToUtf8(value));
        if (!contentType.empty()) PutHeader(request.headers, "Content-Type", ToUtf8(contentType));
        request.hasBody = hasBody;
        // GET passes hasBody false, so it never carries a body.
        if (hasBody) request.body = std::string(body);

        // Checked before sending so no request starts after cancellation, and again after, so a
        // reply arriving after cancel is discarded for a bare cancellation with no status or body.
        if (HttpRequestsCancelled()) {
            result.error = kRequestCancelled;
            return result;
        }
        result = transport_->Send(request);
        if (HttpRequestsCancelled()) {
            HttpResult cancelled;
            cancelled.error = kRequestCancelled;
            return cancelled;
        }
        // Every transport caps the body; this holds the line for one that does not.
        if (result.error.empty() && result.body.size() > kMaxResponseBodyBytes)
            result.error = kBodyTooLargeError;
        // Any error clears status and body, so a caller never sees a partial body together with an
        // error.
        if (!result.error.empty()) {
            result.status = 0;
            result.body.clear();
        }
        // ok needs no error and a 2xx status; e.g. 204 is ok, 304 is not.
        result.ok = result.error.empty() && result.status >= 200 && result.status <= 299;
        return result;
    } catch (...) {
        TraceCurrentException("http request");
        // Only memory exhaustion (or a transport breaking its promise not to throw) gets here;
        // the caller still gets a value, never a throw.
        HttpResult failed;
        failed.error = "Request failed";
        return failed;
    }
}
