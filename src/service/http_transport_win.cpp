// The HTTP transport on WinHTTP: no proxy, no redirects, no cookies, the system's certificate and
// host-name checks, the four step time-outs and the total deadline of the options, and a bounded
// body. One session handle per transport; each request opens its own connection and request
// handles, so the transport may be used from several threads at once.
//
// WinHTTP's synchronous calls block for as long as their step limit allows, and closing a handle
// does not reliably wake them on every WinHTTP build. So each request runs its blocking calls on
// a worker thread of its own while the caller waits in short slices: at the total deadline or on
// cancellation the caller returns at once and the worker, left alone, stops at its next step
// (each step is bounded by its own limit) and frees its handles.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "service/http_client.h"
#include "util/late_workers.h"
#include "util/text.h"
#include "util/trace.h"

namespace {

struct InternetHandleCloser {
    void operator()(HINTERNET handle) const {
        if (handle) WinHttpCloseHandle(handle);
    }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;
// The session is shared with the workers of requests still running when the transport goes.
using SharedSession = std::shared_ptr<void>;

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollSlice{50};

std::wstring Wide(std::string_view utf8) {
    const std::u16string text = FromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

DWORD Milliseconds(std::chrono::milliseconds value) {
    if (value.count() <= 0) return 0;
    if (value.count() > 0x7fffffff) return 0x7fffffff;
    return static_cast<DWORD>(value.count());
}

HttpResult TooLarge() {
    HttpResult result;
    result.error = kBodyTooLargeError;
    return result;
}

// The answer's declared body length is above the cap. A length too long to fit the buffer is
// far above any cap; a missing or unreadable one is left to the reading loop.
bool DeclaredLengthTooLarge(HINTERNET request, std::size_t cap) {
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                             text, &size, WINHTTP_NO_HEADER_INDEX)) {
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    }
    std::uint64_t length = 0;
    for (const wchar_t* c = text; *c; ++c) {
        if (*c < L'0' || *c > L'9') return false;
        if (length > (UINT64_MAX - 9) / 10) return true;
        length = length * 10 + static_cast<std::uint64_t>(*c - L'0');
    }
    return length > cap;
}

// What the caller and the worker of one request share.
struct Exchange {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;                     // under lock
    HttpResult result;                     // under lock, once done
    std::atomic<bool> sent{false};         // the whole request went out
    std::atomic<bool> abandoned{false};    // the caller has returned; stop at the next step
    std::atomic<bool> workerEnded{false};  // the worker's very last step
};

HttpResult Failure(const char* step, DWORD code) {
    // Some WinHTTP builds report a socket's time-out as the socket error; it is the same
    // time-out, reported with WinHTTP's own code.
    if (code == WSAETIMEDOUT) code = ERROR_WINHTTP_TIMEOUT;
    HttpResult result;
    result.error = std::string(step) + std::to_string(code);
    return result;
}

DWORD Capped(std::chrono::milliseconds step, std::chrono::milliseconds total) {
    return Milliseconds(std::min(step, total));
}

// Runs one request to its end with blocking WinHTTP calls; gives up between steps once the
// caller has abandoned the exchange.
HttpResult Perform(HINTERNET session, const HttpTransportOptions& options,
                   const HttpTransportRequest& request, Exchange& exchange) {
    std::string host = request.host;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    InternetHandle connection(WinHttpConnect(session, Wide(host).c_str(), request.port, 0));
    if (!connection) return Failure("Send failed: ", GetLastError());

    InternetHandle handle(WinHttpOpenRequest(connection.get(), Wide(request.method).c_str(),
                                             Wide(request.pathAndQuery).c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             request.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!handle) return Failure("Send failed: ", GetLastError());
    HINTERNET r = handle.get();

    // Redirects come back as they are; no cookie of an earlier answer is sent again.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    if (!WinHttpSetOption(r, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features)) {
        return Failure("Send failed: ", GetLastError());
    }
    // No step of a worker outlives the total deadline by more than that deadline, even after
    // its caller has gone.
    const auto& limits = options.timeouts;
    WinHttpSetTimeouts(r, static_cast<int>(Capped(limits.resolve, limits.total)),
                       static_cast<int>(Capped(limits.connect, limits.total)),
                       static_cast<int>(Capped(limits.send, limits.total)),
                       static_cast<int>(Capped(limits.receive, limits.total)));
    // Waiting for the answer's headers is receiving too (its own limit is 90 s otherwise).
    DWORD receiveLimit = Capped(limits.receive, limits.total);
    WinHttpSetOption(r, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receiveLimit,
                     sizeof receiveLimit);
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(r, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

    // Each header as UTF-16 text "name: value", added or replacing one of the same name
    // (a header with an empty value is therefore not sent).
    for (const auto& [name, value] : request.headers) {
        if (value.empty()) continue;
        const std::wstring line = Wide(name + ": " + value);
        if (!WinHttpAddRequestHeaders(r, line.c_str(), static_cast<DWORD>(line.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return Failure("Send failed: ", GetLastError());
        }
    }
    if (request.hasBody) {
        // POST and PUT state their length even when the body is empty.
        const std::wstring length = L"Content-Length: " + std::to_wstring(request.body.size());
        WinHttpAddRequestHeaders(r, length.c_str(), static_cast<DWORD>(length.size()),
                                 WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    }

    if (request.body.size() > 0xffffffffu) return Failure("Send failed: ", ERROR_INVALID_PARAMETER);
    const DWORD bodyLength = static_cast<DWORD>(request.body.size());
    void* bodyData = bodyLength ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
    if (!WinHttpSendRequest(r, WINHTTP_NO_ADDITIONAL_HEADERS, 0, bodyData, bodyLength, bodyLength,
                            0)) {
        return Failure("Send failed: ", GetLastError());
    }
    exchange.sent = true;
    if (exchange.abandoned) return {};
    if (!WinHttpReceiveResponse(r, nullptr)) return Failure("Receive failed: ", GetLastError());

    HttpResult result;
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                            WINHTTP_NO_HEADER_INDEX)) {
        result.status = status;
    }
    // A declared length above the cap ends the request before any body byte is read.
    if (DeclaredLengthTooLarge(r, options.maxBodyBytes)) return TooLarge();

    // The whole body, chunk by chunk; a read that fails is a failed request, not a short body.
    while (!exchange.abandoned) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(r, &available)) {
            return Failure("Receive failed: ", GetLastError());
        }
        if (available == 0) break;
        const std::size_t before = result.body.size();
        // The answer ends here, before it takes the memory it asks for.
        if (available > options.maxBodyBytes - before) return TooLarge();
        result.body.resize(before + available);
        DWORD read = 0;
        if (!WinHttpReadData(r, result.body.data() + before, available, &read)) {
            return Failure("Receive failed: ", GetLastError());
        }
        result.body.resize(before + read);
        if (read == 0) break;
    }
    return result;
}

class WinHttpTransport final : public HttpTransport {
public:
    WinHttpTransport(HttpTransportOptions options, SharedSession session)
        : options_(std::move(options)), session_(std::move(session)) {}

    HttpResult Send(const HttpTransportRequest& request) override {
        try {
            return SendOnce(request);
        } catch (...) {
            TraceCurrentException("winhttp send");
            return Failure("Send failed: ", ERROR_NOT_ENOUGH_MEMORY);
        }
    }

private:
    HttpResult SendOnce(const HttpTransportRequest& request) {
        if (!session_) return Failure("Send failed: ", ERROR_INVALID_HANDLE);
        // A private set of trusted authorities is a test facility of the libcurl transport; this
        // transport trusts the system's store only, and says so rather than trusting more.
        if (!options_.caBundlePath.empty()) return Failure("Send failed: ", ERROR_NOT_SUPPORTED);
        if (HttpRequestsCancelled())
            return Failure("Send failed: ", ERROR_WINHTTP_OPERATION_CANCELLED);

        const Clock::time_point deadline = Clock::now() + options_.timeouts.total;
        auto exchange = std::make_shared<Exchange>();
        // The worker owns copies of all it uses, so it may finish after this call returned.
        std::thread worker([exchange, session = session_, options = options_, request]() noexcept {
            HttpResult result;
            try {
                result = Perform(session.get(), options, request, *exchange);
            } catch (...) {
                TraceCurrentException("winhttp exchange");
                result = Failure(exchange->sent ? "Receive failed: " : "Send failed: ",
                                 ERROR_NOT_ENOUGH_MEMORY);
            }
            {
                const std::lock_guard<std::mutex> guard(exchange->lock);
                exchange->result = std::move(result);
                exchange->done = true;
                exchange->finished.notify_all();
            }
            exchange->workerEnded.store(true, std::memory_order_release);
        });
        KeepLateWorker(worker,
                       std::shared_ptr<const std::atomic<bool>>(exchange, &exchange->workerEnded));

        std::unique_lock<std::mutex> lock(exchange->lock);
        while (!exchange->done) {
            const Clock::time_point now = Clock::now();
            DWORD code = 0;
            if (HttpRequestsCancelled()) code = ERROR_WINHTTP_OPERATION_CANCELLED;
            if (now >= deadline) code = ERROR_WINHTTP_TIMEOUT;
            if (code != 0) {
                exchange->abandoned = true;
                return Failure(exchange->sent ? "Receive failed: " : "Send failed: ", code);
            }
            exchange->finished.wait_for(lock,
                                        std::min<Clock::duration>(kPollSlice, deadline - now));
        }
        return std::move(exchange->result);
    }

    HttpTransportOptions options_;
    SharedSession session_;
};

}  // namespace

std::unique_ptr<HttpTransport> CreateHttpTransport(const HttpTransportOptions& options) {
    const std::wstring agent =
        Wide(options.userAgent.empty() ? std::string("PelnorDesktop") : options.userAgent);
    SharedSession session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0),
                          InternetHandleCloser{});
    if (!session.get()) session.reset();
    // Without a session every request fails with a send error instead of the process ending.
    return std::make_unique<WinHttpTransport>(options, std::move(session));
}
