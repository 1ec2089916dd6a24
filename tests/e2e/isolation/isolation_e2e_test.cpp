// Each end-to-end test runs in a network of its own: not the one of the CTest run that started
// it, with a working loopback on which the demo profile's fixed port is free.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

std::string NetworkOf(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", error)
        .string();
}

bool CanMakeNetworkNamespaces() {
    return std::system("unshare -n true 2>/dev/null") == 0;
}

TEST(E2eIsolation, TestRunsInItsOwnNetworkWithLoopbackAndTheFixedPortFree) {
    if (!CanMakeNetworkNamespaces()) GTEST_SKIP() << "no network namespaces here (not root)";
    const std::string mine = NetworkOf(getpid());
    ASSERT_FALSE(mine.empty());
    // The parent is CTest itself (the launcher replaces itself by the test program).
    EXPECT_NE(mine, NetworkOf(getppid()));

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(47210);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << "loopback is down or the port is taken";
    EXPECT_EQ(listen(listener, 1), 0);
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(client);
    close(listener);

    // Only loopback: nothing outside can be reached.
    const int outside = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in far{};
    far.sin_family = AF_INET;
    far.sin_port = htons(53);
    inet_pton(AF_INET, "192.0.2.1", &far.sin_addr);
    EXPECT_NE(connect(outside, reinterpret_cast<sockaddr*>(&far), sizeof far), 0);
    close(outside);
}

}  // namespace
