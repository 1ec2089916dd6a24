// The player against a platform that is down or that stalls: the window stays responsive while
// the link resolves (closing it ends the program at once), and a transport failure reads as a
// sentence the student understands, in both languages.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "e2e/app/app_e2e_fixture.h"
#include "e2e/app/app_e2e_support.h"

namespace e2e {
namespace {

using ServiceFailuresE2e = AppE2e;

// A loopback server that answers every request with a head and then one byte every half
// second, for at most a minute, so that no per-step time-out ever fires.
class TricklingServer {
public:
    TricklingServer() {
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
    ~TricklingServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    int requests() const { return requests_; }

private:
    void Serve() {
        std::vector<int> clients;
        for (int tick = 0; tick < 120 && !stop_; ++tick) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 500) > 0) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client >= 0) {
                    ++requests_;
                    const std::string head =
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        "Content-Length: 100000\r\n\r\n";
                    (void)::send(client, head.data(), head.size(), MSG_NOSIGNAL);
                    clients.push_back(client);
                }
            }
            for (int client : clients) (void)::send(client, "[", 1, MSG_NOSIGNAL);
        }
        for (int client : clients) ::close(client);
    }

    int fd_ = -1;
    int port_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

TEST_F(ServiceFailuresE2e, ClosingTheWindowWhileTheLinkResolvesEndsTheProgramAtOnce) {
    TricklingServer server;
    ASSERT_GT(server.port(), 0);
    Player player;
    ASSERT_TRUE(player.Start(
        sandbox, {MakeLink("lesson-1", "http://127.0.0.1:" + std::to_string(server.port()))},
        "player"));
    const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(30000));
    ASSERT_TRUE(window) << player.Log();
    ASSERT_TRUE(WaitUntil([&] { return server.requests() >= 1; }, milliseconds(20000)));
    // The request is stalled now; the window still answers the close button.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Screenshot(env(), sandbox.Folder() + "/waiting.png");
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(RequestClose(env(), *window));
    EXPECT_EQ(player.Wait(milliseconds(10000)), 0) << player.Log();
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(player.GroupGone(milliseconds(5000)));
}

TEST_F(ServiceFailuresE2e, UnreachablePlatformShowsAPlainBilingualSentence) {
    // A port nothing listens on: the connection is refused.
    int port = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t length = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
        port = ntohs(addr.sin_port);
        ::close(fd);
    }
    Player player;
    ASSERT_TRUE(player.Start(
        sandbox, {MakeLink("lesson-1", "http://127.0.0.1:" + std::to_string(port))}, "player"));
    const std::string caption = ProductName() + " - خطأ";
    ASSERT_TRUE(FindWindow(env(), caption, milliseconds(30000))) << player.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string shot = sandbox.Folder() + "/unreachable.png";
    ASSERT_TRUE(Screenshot(env(), shot));
    // The sentence is read off the screen by OCR where the machine has it; otherwise the box
    // and its screenshot stand (the text itself is covered by the unit tests).
    const auto ocr = e2e::Run(
        {"sh", "-c", "command -v tesseract >/dev/null && tesseract '" + shot + "' - 2>/dev/null"},
        env(), milliseconds(30000));
    if (!ocr.output.empty()) {
        EXPECT_NE(ocr.output.find("Cannot reach the academy"), std::string::npos) << ocr.output;
        EXPECT_EQ(ocr.output.find("Send failed: 7\n\n"), std::string::npos);
    }
    ASSERT_TRUE(AnswerBox(env(), caption, milliseconds(10000)));
    EXPECT_EQ(player.Wait(milliseconds(10000)), 1);
    EXPECT_TRUE(player.GroupGone(milliseconds(5000)));
}

}  // namespace
}  // namespace e2e
