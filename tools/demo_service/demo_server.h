#pragma once
// The demo platform service on cpp-httplib: portal pages, sample content, the content, version
// and video-script endpoints, and the request log. It listens on 127.0.0.1 only.

#include <memory>
#include <optional>
#include <string>

#include "portal_site.h"
#include "request_log.h"
#include "service_contract.h"
#include "version_endpoint.h"

namespace httplib {
class Server;
}

namespace demo {

class DemoServer {
public:
    DemoServer(ServiceContract contract, VersionSettings version, RequestLog& log);
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Binds 127.0.0.1 at `port` (0: a free port chosen by the system). Returns the port.
    std::optional<int> Bind(int port);
    // The service's own origin once bound: "http://127.0.0.1:<port>".
    const std::string& Origin() const { return origin_; }
    // The scheme link of a course item, made for this service (nothing before Bind).
    std::optional<std::string> LinkOf(const CourseItem& item) const;

    // Serves until Stop is called (from any thread). False when serving could not start.
    bool Run();
    bool IsRunning() const;
    void Stop();

private:
    struct Exchange;
    void Answer(Exchange& exchange) const;

    ServiceContract contract_;
    VersionSettings version_;
    RequestLog& log_;
    PortalSite site_;
    std::string origin_;
    std::unique_ptr<httplib::Server> server_;
};

}  // namespace demo
