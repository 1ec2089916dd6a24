#pragma once
// Loopback servers for the platform client's integration tests: cpp-httplib servers (HTTP and
// HTTPS with a certificate authority made at test time by the openssl command), raw sockets
// that answer with fixed bytes, and a recording of what each server received.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace service_test {

namespace fs = std::filesystem;

// A certificate authority and two server certificates: one it signed (for localhost and
// 127.0.0.1 to 127.0.0.3) and one self-signed that nobody trusts.
struct TestCertificates {
    fs::path folder;
    fs::path caCert;
    fs::path serverCert, serverKey;
    fs::path selfSignedCert, selfSignedKey;
    bool ok = false;
};

inline TestCertificates MakeTestCertificates() {
    TestCertificates certs;
    std::random_device random;
    certs.folder = fs::temp_directory_path() /
                   ("pelnor-service-certs-" + std::to_string(random()) + std::to_string(getpid()));
    fs::create_directories(certs.folder);
    const std::string dir = certs.folder.string();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string script =
        "cd '" + dir + "' && " + "openssl req -x509" + ec +
        " -keyout ca.key -out ca.pem -days 1 -subj '/CN=Pelnor Test CA'"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
        " && openssl req" +
        ec +
        " -keyout server.key -out server.csr -subj /CN=localhost"
        " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2,IP:127.0.0.3\\n"
        "basicConstraints=CA:FALSE\\nextendedKeyUsage=serverAuth\\n' > ext.cnf"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
        " -out server.pem -days 1 -extfile ext.cnf"
        " && openssl req -x509" +
        ec +
        " -keyout self.key -out self.pem -days 1 -subj /CN=localhost"
        " -addext subjectAltName=DNS:localhost,IP:127.0.0.1"
        " > openssl.log 2>&1";
    certs.ok = std::system(script.c_str()) == 0;
    certs.caCert = certs.folder / "ca.pem";
    certs.serverCert = certs.folder / "server.pem";
    certs.serverKey = certs.folder / "server.key";
    certs.selfSignedCert = certs.folder / "self.pem";
    certs.selfSignedKey = certs.folder / "self.key";
    return certs;
}

// One request as a server saw it.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;  // names compared without regard to case
};

// An httplib server on one loopback address, run on its own thread, recording every request.
class LoopbackServer {
public:
    // Plain HTTP.
    explicit LoopbackServer(const std::string& address)
        : server_(std::make_unique<httplib::Server>()) {
        Start(address);
    }
    // HTTPS with the given certificate.
    LoopbackServer(const std::string& address, const fs::path& cert, const fs::path& key)
        : server_(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())) {
        Start(address);
    }
    ~LoopbackServer() {
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    httplib::Server& server() { return *server_; }
    int port() const { return port_; }

    // Registers a handler that records the request first.
    void Handle(const std::string& method, const std::string& pattern,
                std::function<void(const httplib::Request&, httplib::Response&)> handler) {
        auto wrapped = [this, handler](const httplib::Request& request,
                                       httplib::Response& response) {
            Record(request);
            handler(request, response);
        };
        if (method == "GET") server_->Get(pattern, wrapped);
        if (method == "POST") server_->Post(pattern, wrapped);
        if (method == "PUT") server_->Put(pattern, wrapped);
    }

    std::vector<SeenRequest> Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

    void Record(const httplib::Request& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({request.method, request.path, request.body, request.headers});
    }

private:
    void Start(const std::string& address) {
        server_->set_read_timeout(5, 0);
        server_->set_write_timeout(5, 0);
        port_ = server_->bind_to_any_port(address);
        if (port_ > 0) thread_ = std::thread([this] { server_->listen_after_bind(); });
    }

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
    std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

// A bare listening socket on a loopback address: tells whether any connection arrived, and can
// answer the first connection with fixed bytes.
class RawListener {
public:
    explicit RawListener(const std::string& address) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = 0;
        ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 8) != 0) {
            return;
        }
        socklen_t length = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
    }
    ~RawListener() {
        if (answerer_.joinable()) answerer_.join();
        if (fd_ >= 0) ::close(fd_);
    }

    int port() const { return port_; }

    // True when a connection is waiting to be accepted within the time given.
    bool ConnectionPending(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
    }

    // Accepts one connection (waiting at most 5 s), reads what arrives for a moment, writes the
    // bytes and closes.
    void AnswerOnce(std::string bytes) {
        answerer_ = std::thread([this, bytes = std::move(bytes)] {
            if (!ConnectionPending(std::chrono::seconds(5))) return;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 2000) > 0) (void)::recv(client, buffer, sizeof buffer, 0);
            (void)::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            ::close(client);
        });
    }

private:
    int fd_ = -1;
    int port_ = -1;
    std::thread answerer_;
};

}  // namespace service_test
