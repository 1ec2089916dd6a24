#include "demo_server.h"

#include <sys/socket.h>

#include <httplib.h>

#include "content_endpoint.h"
#include "course_links.h"
#include "demo_catalogue.h"

namespace demo {

namespace {

// Requests larger than this are refused (413) before any handler runs; the largest real one,
// the content form, is well under a kilobyte.
constexpr std::size_t kMaxBody = std::size_t{64} * 1024;

// More header lines than any browser or the player sends; a request with more is refused
// (431) before it is routed.
constexpr std::size_t kMaxHeaderLines = 100;

// Workers that serve connections. A connection holds its worker while it sends slowly (up to
// the read time-out per read), so there are enough for dozens of held connections beside the
// player's own requests.
constexpr std::size_t kWorkers = 128;

// cpp-httplib files the peer's and its own address among the request headers.
bool IsLibraryPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

ReceivedHeaders HeadersOf(const httplib::Request& request) {
    ReceivedHeaders headers;
    for (const auto& [name, value] : request.headers) {
        if (IsLibraryPseudoHeader(name)) continue;
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        headers.emplace_back(std::move(lower), value);
    }
    return headers;
}

ServiceAnswer PlainText(int status, std::string_view text) {
    return {status, "text/plain; charset=utf-8", std::string(text) + "\n"};
}

const char* ReasonOf(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return status >= 500 ? "Server Error" : "Request Refused";
    }
}

// Only the port is shared with nobody: without SO_REUSEPORT a second service on the same port
// fails to start instead of silently sharing its requests.
void LoopbackSocketOptions(socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool IsGet(const std::string& method) {
    return method == "GET" || method == "HEAD";
}

}  // namespace

struct DemoServer::Exchange {
    const httplib::Request& request;
    ServiceAnswer answer;
    std::string allow;  // the Allow header of a 405
};

DemoServer::DemoServer(ServiceContract contract, VersionSettings version, RequestLog& log)
    : contract_(std::move(contract)),
      version_(std::move(version)),
      log_(log),
      server_(std::make_unique<httplib::Server>()) {
    site_.contract = contract_;
    site_.makeLink = [this](const CourseItem& item) { return LinkOf(item); };

    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        Exchange exchange{request, {}, {}};
        Answer(exchange);
        // A 200 is left to the library, which turns it into 206 for a range request (media
        // players ask for ranges).
        if (exchange.answer.status != 200) response.status = exchange.answer.status;
        if (!exchange.allow.empty()) response.set_header("Allow", exchange.allow);
        response.set_header("Cache-Control", "no-store");
        response.set_content(exchange.answer.body, exchange.answer.contentType);
    };
    // Bodies whose length is not announced (chunked) are refused before any of them is read:
    // the size limit applies to the announced length, and a chunked body would otherwise be
    // buffered whole first. The player and the portal pages never send one.
    server_->set_pre_routing_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            int status = 0;
            if (request.headers.size() > kMaxHeaderLines + 4) {  // + the library's four entries
                status = 431;
            } else if (request.has_header("Transfer-Encoding")) {
                status = 411;
            }
            if (status == 0) return httplib::Server::HandlerResponse::Unhandled;
            response.status = status;
            response.set_header("Connection", "close");
            response.set_content(std::to_string(status) + " " + ReasonOf(status) + "\n",
                                 "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        });
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };

    // One dispatcher for every method and path; the routing is ours (see Answer).
    server_->Get(".*", handle);
    server_->Put(".*", handle);
    server_->Post(".*", handle);
    server_->Patch(".*", handle);
    server_->Delete(".*", handle);
    server_->Options(".*", handle);

    // Answers the library produces itself (malformed requests, too large bodies) get a text.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        response.set_content(
            std::to_string(response.status) + " " + ReasonOf(response.status) + "\n",
            "text/plain; charset=utf-8");
    });
    server_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, const std::exception_ptr&) {
            const auto answer = JsonMessage(500, "The demo service failed on this request.");
            response.status = answer.status;
            response.set_content(answer.body, answer.contentType);
        });
    server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        log_.Write(
            {request.method, request.target, HeadersOf(request), request.body, response.status});
    });

    server_->set_socket_options(LoopbackSocketOptions);
    // Answers go out at once, as a production server sends them: with Nagle's algorithm on, the
    // body of an answer on a kept-alive connection waits for the client's delayed
    // acknowledgement of its headers (about 40 ms on Linux).
    server_->set_tcp_nodelay(true);
    server_->set_payload_max_length(kMaxBody);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    // Idle keep-alive connections hold a worker until this time-out, also at shutdown.
    server_->set_keep_alive_timeout(1);
}

DemoServer::~DemoServer() = default;

std::optional<int> DemoServer::Bind(int port) {
    int bound = port;
    if (port == 0) {
        bound = server_->bind_to_any_port("127.0.0.1");
        if (bound <= 0) return std::nullopt;
    } else if (!server_->bind_to_port("127.0.0.1", port)) {
        return std::nullopt;
    }
    origin_ = "http://127.0.0.1:" + std::to_string(bound);
    return bound;
}

std::optional<std::string> DemoServer::LinkOf(const CourseItem& item) const {
    if (origin_.empty()) return std::nullopt;
    return MakeCourseItemLink(item, origin_);
}

bool DemoServer::Run() {
    return server_->listen_after_bind();
}

bool DemoServer::IsRunning() const {
    return server_->is_running();
}

void DemoServer::Stop() {
    server_->stop();
}

void DemoServer::Answer(Exchange& exchange) const {
    const httplib::Request& request = exchange.request;
    const std::string& path = request.path;
    const ReceivedHeaders headers = HeadersOf(request);

    if (path == contract_.contentPath) {
        if (request.method != "PUT") {
            exchange.allow = "PUT";
            exchange.answer = JsonMessage(405, "The content request is a PUT.");
            return;
        }
        exchange.answer = AnswerContentRequest(contract_, headers, request.body, origin_);
        return;
    }
    if (path == contract_.versionPath || path == contract_.versionDefaultPath) {
        if (!IsGet(request.method)) {
            exchange.allow = "GET, HEAD";
            exchange.answer = JsonMessage(405, "The version request is a GET.");
            return;
        }
        exchange.answer = AnswerVersionRequest(contract_, version_);
        return;
    }
    const std::string& scripts = contract_.videoScriptPath;
    if (path.size() > scripts.size() && path.compare(0, scripts.size(), scripts) == 0) {
        if (!IsGet(request.method)) {
            exchange.allow = "GET, HEAD";
            exchange.answer = PlainText(405, "Method Not Allowed");
            return;
        }
        const auto number = ParseScriptNumber(std::string_view(path).substr(scripts.size()));
        const auto script = number ? VideoServiceScript(*number) : std::nullopt;
        exchange.answer = script ? ServiceAnswer{200, "text/javascript; charset=utf-8", *script}
                                 : PlainText(404, "Not Found");
        return;
    }
    const bool isApi = path.rfind("/api/", 0) == 0;
    if (!IsGet(request.method)) {
        exchange.allow = "GET, HEAD";
        exchange.answer =
            isApi ? JsonMessage(405, "Method not allowed.") : PlainText(405, "Method Not Allowed");
        return;
    }
    if (isApi) {
        exchange.answer = JsonMessage(404, "Not found.");
        return;
    }
    if (auto page = AnswerPortalGet(site_, path, headers)) {
        exchange.answer = std::move(*page);
        return;
    }
    exchange.answer = PortalNotFoundPage(site_);
}

}  // namespace demo
