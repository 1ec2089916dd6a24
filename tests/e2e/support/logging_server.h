/*
 * A loopback test server that answers with fixed pages and records every request it receives. The
 * constructor picks plain HTTP or TLS, registers one handler for GET and POST on any path, binds a
 * free port on the given address and runs the listen loop on its own thread. The handler appends
 * each request to the log, then looks up the page under the same mutex that guards Serve, Redirect
 * and Log, so tests can add pages and read the log while requests arrive. The destructor stops the
 * server and joins the thread.
 */
#pragma once
// A loopback HTTP(S) server for end-to-end tests: fixed pages and a log of every request.

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/text.h"

namespace e2e {

struct LoggedRequest {
    std::string path;                                 // with the query
    std::multimap<std::string, std::string> headers;  // names lower-cased
    // Names must be passed lower-case, since they are stored lower-cased; Get returns the first
    // value under a name, or an empty string when the header is absent.
    bool Has(const std::string& name) const { return headers.count(name) > 0; }
    std::string Get(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// A contentType of "redirect" marks a redirect: body then holds the location, and redirectStatus
// is used only in that case.
struct Page {
    std::string contentType;
    std::string body;
    int redirectStatus = 302;
};

// A loopback server with fixed pages and a request log.
class LoggingServer {
public:
    // certificate/key: PEM files for HTTPS; empty for plain HTTP.
    explicit LoggingServer(const std::string& address, const std::string& certificate = {},
                           const std::string& key = {}) {
        // An empty certificate path selects plain HTTP, and the key is not read at all.
        if (certificate.empty())
            server_ = std::make_unique<httplib::Server>();
        else
            server_ = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
        // One request per connection, so that stopping never waits for an idle keep-alive.
        server_->set_keep_alive_max_count(1);
        // Requests to unknown paths are logged too, before the 404 is set.
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            LoggedRequest logged;
            logged.path = request.target;
            for (const auto& [name, value] : request.headers)
                logged.headers.emplace(ToLowerAscii(name), value);
            Page page;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                log_.push_back(logged);
                // Pages are looked up by the path without its query, while the log keeps the full
                // target, so "/a?x=1" is served from "/a" but logged as "/a?x=1".
                const auto found = pages_.find(request.path);
                if (found == pages_.end()) {
                    response.status = 404;
                    return;
                }
                // The page is copied so the response is built after the lock is released.
                page = found->second;
            }
            response.set_header("Cache-Control", "no-store");
            if (page.contentType == "redirect") {
                response.set_redirect(page.body, page.redirectStatus);
                return;
            }
            response.set_content(page.body, page.contentType.c_str());
        };
        server_->Get(".*", handler);
        server_->Post(".*", handler);
        port_ = server_->bind_to_any_port(address.c_str());
        // The port is bound before the thread starts, so port() is valid as soon as the
        // constructor returns.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    ~LoggingServer() {
        // stop() must come first: listen_after_bind blocks until it is called, so joining first
        // would never return.
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    void Serve(const std::string& path, std::string body, std::string type = "text/html") {
        std::lock_guard<std::mutex> lock(mutex_);
        // A page added under a path that already has one replaces it, including a redirect.
        pages_[path] = {std::move(type), std::move(body)};
    }
    void Redirect(const std::string& path, std::string location, int status = 302) {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[path] = {"redirect", std::move(location), status};
    }
    std::vector<LoggedRequest> Log() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    // Matches the logged path exactly, query included, on a copy of the log.
    std::vector<LoggedRequest> Requests(const std::string& path) const {
        std::vector<LoggedRequest> found;
        for (const auto& request : Log())
            if (request.path == path) found.push_back(request);
        return found;
    }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    // Mutable so that the const Log() can lock it.
    mutable std::mutex mutex_;
    std::vector<LoggedRequest> log_;
    std::map<std::string, Page> pages_;
};

}  // namespace e2e
