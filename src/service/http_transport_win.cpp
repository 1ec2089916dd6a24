// The HTTP transport on WinHTTP: synchronous, no proxy, no redirects, no cookies, the system's
// certificate and host-name checks, and the four step time-outs of the options. One session
// handle per transport; each request opens its own connection and request handles, so the
// transport may be used from several threads at once.

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>

#include "service/http_client.h"
#include "util/text.h"

namespace {

struct InternetHandleCloser {
    void operator()(HINTERNET handle) const {
        if (handle) WinHttpCloseHandle(handle);
    }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

std::wstring Wide(std::string_view utf8) {
    const std::u16string text = FromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

DWORD Milliseconds(std::chrono::milliseconds value) {
    if (value.count() <= 0) return 0;
    if (value.count() > 0x7fffffff) return 0x7fffffff;
    return static_cast<DWORD>(value.count());
}

HttpResult Failure(const char* step, DWORD code) {
    // Some WinHTTP builds report a socket's time-out as the socket error; it is the same
    // time-out, reported with WinHTTP's own code.
    if (code == WSAETIMEDOUT) code = ERROR_WINHTTP_TIMEOUT;
    HttpResult result;
    result.error = std::string(step) + std::to_string(code);
    return result;
}

class WinHttpTransport final : public HttpTransport {
public:
    WinHttpTransport(HttpTransportOptions options, InternetHandle session)
        : options_(std::move(options)), session_(std::move(session)) {}

    HttpResult Send(const HttpTransportRequest& request) override {
        try {
            return SendOnce(request);
        } catch (...) {
            return Failure("Send failed: ", ERROR_NOT_ENOUGH_MEMORY);
        }
    }

private:
    HttpResult SendOnce(const HttpTransportRequest& request) {
        if (!session_) return Failure("Send failed: ", ERROR_INVALID_HANDLE);
        // A private set of trusted authorities is a test facility of the libcurl transport; this
        // transport trusts the system's store only, and says so rather than trusting more.
        if (!options_.caBundlePath.empty()) return Failure("Send failed: ", ERROR_NOT_SUPPORTED);

        std::string host = request.host;
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        InternetHandle connection(
            WinHttpConnect(session_.get(), Wide(host).c_str(), request.port, 0));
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
        // Waiting for the answer's headers is receiving too (its own limit is 90 s otherwise).
        DWORD receiveLimit = Milliseconds(options_.timeouts.receive);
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

        if (request.body.size() > 0xffffffffu)
            return Failure("Send failed: ", ERROR_INVALID_PARAMETER);
        const DWORD bodyLength = static_cast<DWORD>(request.body.size());
        void* bodyData =
            bodyLength ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
        if (!WinHttpSendRequest(r, WINHTTP_NO_ADDITIONAL_HEADERS, 0, bodyData, bodyLength,
                                bodyLength, 0)) {
            return Failure("Send failed: ", GetLastError());
        }
        if (!WinHttpReceiveResponse(r, nullptr)) return Failure("Receive failed: ", GetLastError());

        HttpResult result;
        DWORD status = 0;
        DWORD statusSize = sizeof status;
        if (WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                                WINHTTP_NO_HEADER_INDEX)) {
            result.status = status;
        }

        // The whole body, chunk by chunk; a read that fails is a failed request, not a short
        // body.
        while (true) {
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(r, &available)) {
                return Failure("Receive failed: ", GetLastError());
            }
            if (available == 0) break;
            const std::size_t before = result.body.size();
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

    HttpTransportOptions options_;
    InternetHandle session_;
};

}  // namespace

std::unique_ptr<HttpTransport> CreateHttpTransport(const HttpTransportOptions& options) {
    const std::wstring agent =
        Wide(options.userAgent.empty() ? std::string("PelnorDesktop") : options.userAgent);
    InternetHandle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session) {
        WinHttpSetTimeouts(session.get(), static_cast<int>(Milliseconds(options.timeouts.resolve)),
                           static_cast<int>(Milliseconds(options.timeouts.connect)),
                           static_cast<int>(Milliseconds(options.timeouts.send)),
                           static_cast<int>(Milliseconds(options.timeouts.receive)));
    }
    // Without a session every request fails with a send error instead of the process ending.
    return std::make_unique<WinHttpTransport>(options, std::move(session));
}
