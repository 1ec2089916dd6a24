#pragma once
// The platform HTTP client: the program's own synchronous requests to the platform service
// (content resolution, version check, video-service script). It builds one request from an
// absolute address, adds the default headers and the desktop identity decision, refuses plain
// http except to the local machine, follows no redirect, and returns an HttpResult. The network
// is reached through the HTTP transport port below; each target supplies one adapter.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/desktop_identity.h"

// The outcome of one request. `error` and `ok` are independent: a completed 404 has an empty
// error and ok false; a failure before or during the exchange has an error, status 0, ok false.
struct HttpResult {
    std::uint32_t status = 0;
    std::string body;  // every byte received
    bool ok = false;   // status 200 to 299
    std::string error;
};

inline constexpr std::string_view kFailedToParseUrl = "Failed to parse URL";
inline constexpr std::string_view kHttpsRequired = "HTTPS required";
inline constexpr std::string_view kTransportUnavailable = "HTTP transport unavailable";

// A base address for platform requests: trailing "/" and "\" removed; empty stays empty; an
// address with "://" is kept as it is; anything else gets "https://" in front.
std::u16string NormalizeBaseAddress(std::u16string_view address);

// An absolute address split into what the transport needs.
struct CrackedAddress {
    std::string scheme;        // lower-case
    std::string host;          // lower-case ASCII, IPv6 literals in brackets
    std::uint16_t port = 0;    // the scheme's default when the address names none
    std::string pathAndQuery;  // starts with "/", unsafe bytes escaped, fragment dropped
};

// Splits an address of the form scheme://[user@]host[:port][/path][?query][#fragment]. Nothing
// when it has no scheme separator, an empty or malformed host, a bad port, a host longer than 256
// units or a path and query longer than 2048 units. User information is dropped (never sent).
std::optional<CrackedAddress> CrackAddress(std::u16string_view address);

// The whole of one request, from the first resolve to the last body byte. The per-step limits
// below only bound inactivity: a server that trickles one byte now and then would otherwise keep
// a request (and whoever waits for it) busy for ever.
inline constexpr std::chrono::milliseconds kRequestTotalDeadline{45000};

// The largest answer body a request accepts. Service answers are small JSON texts and one page
// script; anything larger is a fault or an attack and ends the request before it takes memory.
inline constexpr std::size_t kMaxResponseBodyBytes = std::size_t{8} * 1024 * 1024;

// The error of a request whose answer passed kMaxResponseBodyBytes (transports report it as a
// receive failure with this text after the colon, so that every target says the same).
inline constexpr std::string_view kBodyTooLargeError = "Receive failed: answer too large";

// The error of a request ended by CancelHttpRequests.
inline constexpr std::string_view kRequestCancelled = "Request cancelled";

// Ends every request of the process that is in flight (within a transport's polling slice) and
// refuses every later one with kRequestCancelled: for a process that is closing while a worker
// still waits for the network. There is no way back.
void CancelHttpRequests();
bool HttpRequestsCancelled();

// Limits of each step of a request (defaults are the product's; tests shorten them). The four
// step limits count inactivity; `total` counts from the start of the request.
struct HttpTimeouts {
    std::chrono::milliseconds resolve{10000};
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds send{30000};
    std::chrono::milliseconds receive{30000};
    std::chrono::milliseconds total{kRequestTotalDeadline};
};

struct HttpTransportOptions {
    HttpTimeouts timeouts;
    std::string userAgent;     // empty: the build's user agent
    std::string caBundlePath;  // empty: the system's trust store; else only the authorities in it
    std::size_t maxBodyBytes = kMaxResponseBodyBytes;
};

// One request as it goes on the wire; the client has already cracked and checked the address.
struct HttpTransportRequest {
    std::string method;  // "GET", "POST" or "PUT"
    bool secure = true;  // https (certificate and host name verified) or plain http
    std::string host;    // ASCII host name or address, IPv6 literals in brackets
    std::uint16_t port = 443;
    std::string pathAndQuery;  // starts with "/", unsafe bytes already escaped
    // The complete header list (UTF-8), Content-Type included when there is one; names are
    // unique ignoring case.
    std::vector<std::pair<std::string, std::string>> headers;
    bool hasBody = false;  // POST and PUT send a body and a length, even an empty one
    std::string body;
};

// The HTTP transport port. Send must: use no proxy; follow no redirect (a 3xx answer is returned
// as it is); verify the certificate and host name of https servers; apply the time-outs of its
// options to each step and end the request when its total deadline has passed; send the given
// headers and no others of its own except Host, Content-Length and User-Agent; read the whole
// body but stop with kBodyTooLargeError as soon as it would pass the options' maxBodyBytes (a
// declared length above it ends the request before the body is read); be callable from several
// threads at once; end a request in flight soon after HttpRequestsCancelled() turns true (with
// any error); never throw. It returns the status and body, or status 0 and an error naming
// the failing step and the stack's code: "Send failed: <code>" before the request was fully
// sent, "Receive failed: <code>" after. It leaves `ok` to the client.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResult Send(const HttpTransportRequest& request) = 0;
};

// The target's transport (declared here, defined with the transport adapter: libcurl on Linux).
std::unique_ptr<HttpTransport> CreateHttpTransport(const HttpTransportOptions& options);

// What the header decision needs from the process: the identity and the current portal address.
struct HttpClientEnvironment {
    DesktopIdentitySource identity;
    std::function<std::u16string()> portalAddress;
};

// The process's own: DesktopIdentityHeaders() and the application profile's portal address.
HttpClientEnvironment ProcessHttpClientEnvironment();

class PlatformHttpClient {
public:
    // A client over any transport (tests pass a fake). A null transport makes every request fail
    // with kTransportUnavailable.
    PlatformHttpClient(std::unique_ptr<HttpTransport> transport, HttpClientEnvironment environment);
    PlatformHttpClient(const PlatformHttpClient&) = delete;
    PlatformHttpClient& operator=(const PlatformHttpClient&) = delete;

    // GET sends no body and no content type. Addresses and content types are UTF-16, bodies are
    // bytes. Network failures come back in the result; nothing throws.
    HttpResult GET(std::u16string_view address);
    HttpResult POST(std::u16string_view address, std::string_view body,
                    std::u16string_view contentType);
    HttpResult PUT(std::u16string_view address, std::string_view body,
                   std::u16string_view contentType);

    // Inserts or replaces a header sent with every request (subject to the header decision).
    void SetDefaultHeader(std::u16string name, std::u16string value);

private:
    HttpResult Request(std::string_view method, std::u16string_view address, bool hasBody,
                       std::string_view body, std::u16string_view contentType);

    std::unique_ptr<HttpTransport> transport_;
    HttpClientEnvironment environment_;
    std::mutex headersLock_;
    HttpHeaderMap defaultHeaders_;
};

// A private client on the target's real transport with the process's environment, for a
// short-lived use such as one script fetch.
std::unique_ptr<PlatformHttpClient> CreatePlatformHttpClient(
    const HttpTransportOptions& options = {});

// The process-wide client on the real transport: created on first use (thread-safe), never
// destroyed before exit, usable from any thread.
PlatformHttpClient& SharedHttpClient();
