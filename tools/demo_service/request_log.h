#pragma once
// The request log: one JSON object per line for every request the service answered, so that
// tests and developers can see exactly what the player sent.
//   {"time":"2026-12-12T13:55:01.123Z","method":"PUT","path":"/api/...?q=1",
//    "headers":{"x-desktop-key":["..."],...},"status":200,"body":"token=..."}
// Header names are lower-cased; each maps to every value it arrived with, in order.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "service_answer.h"

namespace demo {

struct LoggedRequest {
    std::string method;
    std::string target;  // path and query as sent
    ReceivedHeaders headers;
    std::string body;
    int status = 0;
};

class RequestLog {
public:
    // Opens (appending) the file; nothing is logged when `path` is empty. Fails with an error
    // text when the file cannot be opened.
    static std::unique_ptr<RequestLog> Open(const std::string& path, std::string& error);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Writes one line and flushes it; safe from several threads.
    void Write(const LoggedRequest& request);

    // The line for one request (without the line break).
    static std::string FormatLine(const LoggedRequest& request, std::string_view time);

private:
    explicit RequestLog(std::FILE* file) : file_(file) {}
    std::mutex lock_;
    std::FILE* file_ = nullptr;
};

// Bodies longer than this are logged cut, with their full length.
inline constexpr std::size_t kLoggedBodyLimit = 4096;

}  // namespace demo
