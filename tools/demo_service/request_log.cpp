#include "request_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

namespace {

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03dZ", text, static_cast<int>(millis));
    return out;
}

}  // namespace

std::unique_ptr<RequestLog> RequestLog::Open(const std::string& path, std::string& error) {
    if (path.empty()) return std::unique_ptr<RequestLog>(new RequestLog(nullptr));
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        error = "cannot open the request log " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<RequestLog>(new RequestLog(file));
}

RequestLog::~RequestLog() {
    if (file_) std::fclose(file_);
}

std::string RequestLog::FormatLine(const LoggedRequest& request, std::string_view time) {
    // Values grouped by name in first-seen order. The ordered object looks names up one by
    // one, so the grouping is done in a hash map first: a request with very many header
    // names costs linear time, not quadratic.
    std::vector<std::pair<std::string_view, nlohmann::ordered_json>> groups;
    std::unordered_map<std::string_view, std::size_t> groupOf;
    for (const auto& [name, value] : request.headers) {
        const auto [at, added] = groupOf.try_emplace(name, groups.size());
        if (added) groups.emplace_back(name, nlohmann::ordered_json::array());
        groups[at->second].second.push_back(value);
    }
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    auto& members = headers.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(groups.size());
    // Names are unique here, so they are appended without the object's own look-up.
    for (auto& [name, values] : groups) members.emplace_back(std::string(name), std::move(values));
    nlohmann::ordered_json line = {
        {"time", time},       {"method", request.method}, {"path", request.target},
        {"headers", headers}, {"status", request.status},
    };
    if (!request.body.empty()) {
        line["body"] = request.body.substr(0, kLoggedBodyLimit);
        if (request.body.size() > kLoggedBodyLimit) line["bodyLength"] = request.body.size();
    }
    // Bytes that are not UTF-8 (a hostile request) are replaced rather than refused.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void RequestLog::Write(const LoggedRequest& request) {
    if (!file_) return;
    const std::string line = FormatLine(request, UtcNow()) + "\n";
    std::lock_guard<std::mutex> guard(lock_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

}  // namespace demo
