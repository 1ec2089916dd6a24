// Servers that misbehave on purpose, met by the support tool resolving a link exactly as the
// player does (shared client, content request, reading the answer): each must end with a clear
// error within the total deadline, in a process whose peak memory stays small.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "links/content_data.h"
#include "service/http_client.h"
#include "service_test_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using service_test::LoopbackServer;
using service_test::MakeTestCertificates;

constexpr long kPeakMemoryLimitKb = 100 * 1024;
// The deadline plus time for the process to start and print.
constexpr auto kEndLimit = kRequestTotalDeadline + 10s;

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// A raw loopback server: each connection's request head is read, then a behaviour writes what
// it likes. The behaviours stop when the client goes, when the server is destroyed, or at their
// own bound.
class HostileServer {
public:
    using Behaviour = std::function<void(int fd, const std::atomic<bool>& stop)>;

    explicit HostileServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 8) != 0)
            return;
        socklen_t length = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~HostileServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    void Serve() {
        // At most a few connections, each handled in turn, for at most two minutes in all.
        const auto end = Clock::now() + 120s;
        while (!stop_ && connections_ < 4 && Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            std::string head;
            char buffer[4096];
            for (int i = 0; i < 50 && head.find("\r\n\r\n") == std::string::npos; ++i) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 100) <= 0) continue;
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
            behaviour_(client, stop_);
            ::close(client);
        }
    }

    Behaviour behaviour_;
    int fd_ = -1;
    int port_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// Writes the head, then up to `limit` bytes in blocks as fast as the client takes them.
HostileServer::Behaviour Flood(std::string head, std::size_t limit, std::string block) {
    return [=](int fd, const std::atomic<bool>& stop) {
        if (!SendAll(fd, head)) return;
        for (std::size_t sent = 0; sent < limit && !stop; sent += block.size()) {
            if (!SendAll(fd, block)) return;
        }
    };
}

HostileServer::Behaviour Answer(std::string bytes) {
    return [=](int fd, const std::atomic<bool>&) { SendAll(fd, bytes); };
}

std::string Head(int status, std::string extra) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
           extra + "\r\n";
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    long peakKb = 0;
    Clock::duration took{};
};

// Runs the tool, reads its output (killing it if it outlives kEndLimit) and reports its peak
// resident memory from the kernel's accounting of the child. Linux starts that figure at the
// spawning process's own peak (about 50 MB for this test), so the bound checked is a strict one.
ToolRun RunToolMeasured(const std::vector<std::string>& args) {
    ToolRun run;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string tool = std::string(PELNOR_BIN_DIR) + "/tavlin-tool";
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return run;
    }
    char buffer[65536];
    while (true) {
        const auto left = kEndLimit - (Clock::now() - start);
        if (left <= 0s) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(
            &p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        if (ready <= 0) continue;
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        run.out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.took = Clock::now() - start;
    run.peakKb = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string MakeLink(const std::string& domain) {
    const ToolRun made =
        RunToolMeasured({"link", "make", "--token", "tok", "--id", "42", "--domain", domain});
    std::string link = made.out;
    while (!link.empty() && link.back() == '\n') link.pop_back();
    return link;
}

void ExpectBoundedFailure(const ToolRun& run, const std::string& expected, const char* name) {
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_EQ(run.out, expected + "\n") << name;
    EXPECT_LT(run.took, kEndLimit) << name;
    EXPECT_LT(run.peakKb, kPeakMemoryLimitKb) << name << ": peak " << run.peakKb << " kB";
}

TEST(HostileServers, EveryAnswerEndsInAClearErrorWithBoundedMemory) {
    const std::string megabyte(1 << 20, 'x');
    const std::string hugeMessage = "{\"message\":\"" + std::string(3 << 20, 'm') + "\"}";
    struct Case {
        const char* name;
        HostileServer::Behaviour behaviour;
        std::string expected;
    };
    const Case cases[] = {
        {"never-ending chunked body",
         Flood(Head(200, "Transfer-Encoding: chunked\r\n"), 2048u << 20,
               "100000\r\n" + megabyte + "\r\n"),
         "server:" + std::string(kBodyTooLargeError)},
        {"1 GB body announced",
         Flood(Head(200, "Content-Length: 1073741824\r\n"), 1u << 30, megabyte),
         "server:" + std::string(kBodyTooLargeError)},
        {"1 GB body without a length",
         Flood(Head(200, "Connection: close\r\n"), 1u << 30, megabyte),
         "server:" + std::string(kBodyTooLargeError)},
        {"deep JSON success",
         Answer(Head(200, "Content-Length: 3145728\r\n") + std::string(3 << 20, '[')),
         "api_content_data_failed"},
        {"deep JSON error",
         Answer(Head(400, "Content-Length: 3145728\r\n") + std::string(3 << 20, '{')),
         "api_content_data_failed"},
        {"huge message",
         Answer(Head(403, "Content-Length: " + std::to_string(hugeMessage.size()) + "\r\n") +
                hugeMessage),
         "server:" + std::string(kServerMessageLimit - 3, 'm') + "\xE2\x80\xA6"},
        {"redirect to itself",
         Answer(Head(302, "Location: /api/desktop/content\r\nContent-Length: 0\r\n")),
         "api_content_data_failed"},
        {"reset in the middle of the body",
         [](int fd, const std::atomic<bool>&) {
             SendAll(fd, Head(200, "Content-Length: 100000\r\n") + std::string(1000, '{'));
             std::this_thread::sleep_for(100ms);
             const linger reset{1, 0};
             ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
         },
         "server:Receive failed: 56"},
    };
    for (const Case& c : cases) {
        HostileServer server(c.behaviour);
        ASSERT_GT(server.port(), 0);
        const ToolRun run = RunToolMeasured(
            {"link", "resolve", MakeLink("http://127.0.0.1:" + std::to_string(server.port()))});
        ExpectBoundedFailure(run, c.expected, c.name);
        EXPECT_EQ(server.connections(), 1) << c.name;  // nothing retried, no redirect followed
    }
}

// One byte every half second keeps every step's inactivity limit happy; the total deadline ends
// it all the same.
TEST(HostileServers, ATricklingServerMeetsTheTotalDeadline) {
    HostileServer server([](int fd, const std::atomic<bool>& stop) {
        if (!SendAll(fd, Head(200, "Content-Length: 100000\r\n"))) return;
        for (int i = 0; i < 400 && !stop; ++i) {
            if (!SendAll(fd, "[")) return;
            std::this_thread::sleep_for(500ms);
        }
    });
    ASSERT_GT(server.port(), 0);
    const ToolRun run = RunToolMeasured(
        {"link", "resolve", MakeLink("http://127.0.0.1:" + std::to_string(server.port()))});
    ExpectBoundedFailure(run, "server:Receive failed: 28", "trickle");
    EXPECT_GE(run.took, kRequestTotalDeadline);
}

// A certificate nobody vouches for ends the exchange before the request is sent.
TEST(HostileServers, ASelfSignedCertificateIsRefused) {
    const service_test::TestCertificates certs = MakeTestCertificates();
    ASSERT_TRUE(certs.ok);
    LoopbackServer server("127.0.0.1", certs.selfSignedCert, certs.selfSignedKey);
    ASSERT_GT(server.port(), 0);
    server.Handle("PUT", "/api/desktop/content", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("{}", "application/json");
    });
    const ToolRun run = RunToolMeasured(
        {"link", "resolve", MakeLink("https://127.0.0.1:" + std::to_string(server.port()))});
    ExpectBoundedFailure(run, "server:Send failed: 60", "self-signed");
    EXPECT_TRUE(server.Seen().empty());
    std::filesystem::remove_all(certs.folder);
}

}  // namespace
