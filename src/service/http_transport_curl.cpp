// The HTTP transport on libcurl: no proxy, no redirects, certificates and host names verified,
// the four inactivity time-outs and the total deadline of the options, and a bounded body.
// A request borrows a pair of handles (an easy handle and the multi handle that drives it) from
// the transport's idle pairs and gives it back afterwards: the multi handle keeps its connection
// cache, so the next request to the same server goes out on the connection that is already open
// (no new connect or secure handshake). Concurrent requests each hold a pair of their own, so
// the transport may be used from several threads at once.

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <new>
#include <vector>

#include "service/http_client.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollSlice{50};

// What the callbacks see of one running request.
struct Transfer {
    std::string body;
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    Clock::time_point lastActivity = Clock::now();
    std::size_t maxBodyBytes = kMaxResponseBodyBytes;
    bool writeFailed = false;
    bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* context) noexcept {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    if (bytes > transfer->maxBodyBytes - transfer->body.size()) {
        // The answer ends here, before it takes the memory it asks for.
        transfer->tooLarge = true;
        return 0;
    }
    try {
        transfer->body.append(data, bytes);
    } catch (...) {
        // An answer larger than the memory the process can get ends as a receive failure.
        transfer->writeFailed = true;
        return 0;
    }
    transfer->lastActivity = Clock::now();
    return bytes;
}

int OnProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t,
               curl_off_t uploaded) noexcept {
    auto* transfer = static_cast<Transfer*>(context);
    if (downloaded != transfer->downloaded || uploaded != transfer->uploaded) {
        transfer->downloaded = downloaded;
        transfer->uploaded = uploaded;
        transfer->lastActivity = Clock::now();
    }
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool AppendHeader(std::unique_ptr<curl_slist, ListDeleter>& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    (void)list.release();  // curl_slist_append returned the same list, grown
    list.reset(grown);
    return true;
}

bool HasHeader(const HttpTransportRequest& request, std::string_view lowerName) {
    for (const auto& header : request.headers) {
        std::string name = header.first;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == lowerName) return true;
    }
    return false;
}

// One easy handle and the multi handle that runs it; the multi handle owns the open
// connections between requests.
struct HandlePair {
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<CURLM, MultiDeleter> multi;
};

// Idle pairs beyond this many are closed: the program's own requests run one or two at a time.
constexpr std::size_t kMaxIdlePairs = 2;

class CurlTransport final : public HttpTransport {
public:
    explicit CurlTransport(HttpTransportOptions options) : options_(std::move(options)) {}

    HttpResult Send(const HttpTransportRequest& request) override {
        try {
            return SendOnce(request);
        } catch (...) {
            HttpResult result;
            result.error = "Send failed: " + std::to_string(CURLE_OUT_OF_MEMORY);
            return result;
        }
    }

private:
    // An idle pair with its open connections, or a new one; empty handles when none can be made.
    HandlePair Borrow() {
        {
            std::lock_guard<std::mutex> lock(idleLock_);
            if (!idle_.empty()) {
                HandlePair pair = std::move(idle_.back());
                idle_.pop_back();
                // Options of the last request go; its connections stay with the multi handle.
                curl_easy_reset(pair.easy.get());
                return pair;
            }
        }
        return {std::unique_ptr<CURL, EasyDeleter>(curl_easy_init()),
                std::unique_ptr<CURLM, MultiDeleter>(curl_multi_init())};
    }

    void GiveBack(HandlePair pair) {
        std::lock_guard<std::mutex> lock(idleLock_);
        if (idle_.size() < kMaxIdlePairs) idle_.push_back(std::move(pair));
    }

    HttpResult SendOnce(const HttpTransportRequest& request) {
        HttpResult result;
        HandlePair pair = Borrow();
        if (!pair.easy || !pair.multi) {
            result.error = "Send failed: " + std::to_string(CURLE_FAILED_INIT);
            return result;
        }
        // The pair goes back to the idle ones on every way out of this request, after the
        // easy handle has left its multi handle; the header list it points to dies first.
        struct Return {
            CurlTransport& transport;
            HandlePair& pair;
            ~Return() { transport.GiveBack(std::move(pair)); }
        } giveBack{*this, pair};
        CURL* e = pair.easy.get();
        CURLM* multi = pair.multi.get();
        Transfer transfer;
        transfer.maxBodyBytes = options_.maxBodyBytes;

        const std::string url = std::string(request.secure ? "https://" : "http://") +
                                request.host + ":" + std::to_string(request.port) +
                                request.pathAndQuery;

        // Only the headers the caller gave: curl's own Accept and Expect are removed, and the
        // form content type that curl would add to a body without one.
        std::unique_ptr<curl_slist, ListDeleter> headers;
        bool listOk = AppendHeader(headers, "Accept:") && AppendHeader(headers, "Expect:");
        if (request.hasBody && !HasHeader(request, "content-type")) {
            listOk = listOk && AppendHeader(headers, "Content-Type:");
        }
        for (const auto& [name, value] : request.headers) {
            // "Name;" is curl's way of sending a header with an empty value.
            listOk =
                listOk && AppendHeader(headers, value.empty() ? name + ";" : name + ": " + value);
        }
        if (!listOk) {
            result.error = "Send failed: " + std::to_string(CURLE_OUT_OF_MEMORY);
            return result;
        }

        const auto connectLimit = options_.timeouts.resolve + options_.timeouts.connect;
        CURLcode setup = CURLE_OK;
        auto set = [&](CURLoption option, auto value) {
            if (setup == CURLE_OK) setup = curl_easy_setopt(e, option, value);
        };
        set(CURLOPT_URL, url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_PROXY, "");
        set(CURLOPT_NOPROXY, "*");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options_.caBundlePath.empty()) set(CURLOPT_CAINFO, options_.caBundlePath.c_str());
        if (!options_.userAgent.empty()) set(CURLOPT_USERAGENT, options_.userAgent.c_str());
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit.count()));
        // A declared length above the limit ends the request before any body byte is read.
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
        set(CURLOPT_HTTPHEADER, headers.get());
        set(CURLOPT_WRITEFUNCTION, &OnBody);
        set(CURLOPT_WRITEDATA, &transfer);
        set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
        set(CURLOPT_XFERINFODATA, &transfer);
        set(CURLOPT_NOPROGRESS, 0L);
        if (request.hasBody) {
            set(CURLOPT_POST, 1L);
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            set(CURLOPT_POSTFIELDS, request.body.data());
            if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
        } else {
            set(CURLOPT_HTTPGET, 1L);
            if (request.method != "GET") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        if (setup != CURLE_OK) {
            result.error = "Send failed: " + std::to_string(setup);
            return result;
        }

        if (curl_multi_add_handle(multi, e) != CURLM_OK) {
            result.error = "Send failed: " + std::to_string(CURLE_FAILED_INIT);
            return result;
        }
        const CURLcode code = Run(multi, e, request, transfer);
        const bool sent = RequestSent(e, request, transfer);
        curl_multi_remove_handle(multi, e);
        // Nothing of this request (header list, body, callbacks' data) stays reachable from the
        // handle that goes back to the idle ones.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);

        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result.error = kBodyTooLargeError;
            return result;
        }
        if (code != CURLE_OK) {
            result.error =
                std::string(sent ? "Receive failed: " : "Send failed: ") + std::to_string(code);
            return result;
        }
        long status = 0;
        if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
            result.status = static_cast<std::uint32_t>(status);
        }
        result.body = std::move(transfer.body);
        return result;
    }

    // Drives the transfer; once connected, a step that sees no traffic for its time-out (send
    // while the request goes out, receive afterwards) ends it as a time-out, and so does the
    // total deadline whatever the traffic.
    CURLcode Run(CURLM* multi, CURL* easy, const HttpTransportRequest& request,
                 Transfer& transfer) const {
        int running = 1;
        bool connected = false;
        const Clock::time_point deadline = Clock::now() + options_.timeouts.total;
        transfer.lastActivity = Clock::now();
        while (true) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_RECV_ERROR;
            if (running == 0) break;
            if (transfer.writeFailed || transfer.tooLarge) return CURLE_WRITE_ERROR;
            const Clock::time_point now = Clock::now();
            if (now >= deadline) return CURLE_OPERATION_TIMEDOUT;
            if (HttpRequestsCancelled()) return CURLE_ABORTED_BY_CALLBACK;

            auto limit = Clock::duration::max();
            if (!connected && (Connected(easy) || RequestSent(easy, request, transfer))) {
                // The send and receive limits count from the moment the connection is up, not
                // from the start of a slow connect.
                connected = true;
                transfer.lastActivity = Clock::now();
            }
            if (connected) {
                limit = RequestSent(easy, request, transfer) ? options_.timeouts.receive
                                                             : options_.timeouts.send;
            }
            const auto idle = Clock::now() - transfer.lastActivity;
            if (limit != Clock::duration::max() && idle >= limit) return CURLE_OPERATION_TIMEDOUT;

            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kPollSlice);
            if (limit != Clock::duration::max()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - idle);
                wait = std::clamp(left, std::chrono::milliseconds(1), wait);
            }
            const auto totalLeft = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            wait = std::clamp(totalLeft, std::chrono::milliseconds(1), wait);
            if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) !=
                CURLM_OK) {
                return CURLE_RECV_ERROR;
            }
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                if (transfer.writeFailed || transfer.tooLarge) return CURLE_WRITE_ERROR;
                return message->data.result;
            }
        }
        return CURLE_RECV_ERROR;
    }

    // The connection (and, for https, the secure channel) is up and the exchange has begun.
    static bool Connected(CURL* easy) {
        curl_off_t pretransfer = 0;
        return curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK &&
               pretransfer > 0;
    }

    static bool RequestSent(CURL* easy, const HttpTransportRequest& request,
                            const Transfer& transfer) {
        long requestSize = 0;
        if (curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize) != CURLE_OK ||
            requestSize <= 0) {
            return false;
        }
        return !request.hasBody ||
               transfer.uploaded >= static_cast<curl_off_t>(request.body.size());
    }

    HttpTransportOptions options_;
    std::mutex idleLock_;
    std::vector<HandlePair> idle_;
};

}  // namespace

std::unique_ptr<HttpTransport> CreateHttpTransport(const HttpTransportOptions& options) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return std::make_unique<CurlTransport>(options);
}
