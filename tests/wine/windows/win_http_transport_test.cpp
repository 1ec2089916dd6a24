// The platform HTTP client on its WinHTTP transport, against the loopback servers that the
// Linux side of the run starts before it starts this program under Wine.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "service/http_client.h"
#include "util/text.h"
#include "wine/windows/adapter_test_support.h"

namespace {

using namespace std::chrono_literals;
using wine_test::PortFromEnvironment;

// Short resolve, connect and send limits keep a failed exchange from stalling the run; receive is
// a parameter so that tests can choose how long a silent server is waited for.
HttpTransportOptions Options(std::chrono::milliseconds receive = 5000ms) {
    HttpTransportOptions options;
    options.timeouts.resolve = 2000ms;
    options.timeouts.connect = 2000ms;
    options.timeouts.send = 3000ms;
    options.timeouts.receive = receive;
    options.userAgent = "PelnorWineTest/1";
    return options;
}

std::unique_ptr<PlatformHttpClient> Client(const HttpTransportOptions& options) {
    HttpClientEnvironment environment;
    environment.identity = [] { return DesktopIdentityHeaders(u"S0VZLUtFWQ==", u"Maker Model"); };
    // Loopback is not a platform host here, so no identity goes out.
    environment.portalAddress = [] { return std::u16string(u"https://127.0.0.3"); };
    // Each client owns a transport built from the given options, paired with the environment
    // above.
    return std::make_unique<PlatformHttpClient>(CreateHttpTransport(options), environment);
}

// This overload serves the tests that vary only the receive time-out.
std::unique_ptr<PlatformHttpClient> Client(std::chrono::milliseconds receive = 5000ms) {
    return Client(Options(receive));
}

using Seconds = std::chrono::duration<double>;

// Returns elapsed seconds as a double, used for the upper bounds on how long a request took.
Seconds Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start;
}

std::u16string At(const char* scheme, const char* host, int port, const std::string& path) {
    return FromUtf8(std::string(scheme) + "://" + host + ":" + std::to_string(port) + path);
}

class WinHttpTransportTest : public ::testing::Test {
protected:
    // Every test of this fixture is skipped when the variable is unset or empty; otherwise its
    // port is kept for the tests.
    void SetUp() override {
        const auto port = PortFromEnvironment("PELNOR_TEST_HTTP_PORT");
        if (!port) GTEST_SKIP() << "started without the loopback servers of the Linux side";
        port_ = *port;
    }
    int port_ = 0;
};

// A completed exchange leaves error empty whatever its status; in these cases ok is true for 200
// and 204 only.
TEST_F(WinHttpTransportTest, StatusBodyAndOkOfCompletedExchanges) {
    struct Case {
        const char* path;
        std::uint32_t status;
        bool ok;
        const char* body;
    } cases[] = {
        {"/text", 200, true, "plain text"},
        {"/missing", 404, false, "not here"},
        {"/redirect", 302, false, "moved"},  // returned as it is; the target is never asked for
        {"/empty", 204, true, ""},
    };
    auto client = Client();
    for (const auto& c : cases) {
        // One client serves all four cases in turn, so each answer must come out whole after the
        // earlier ones.
        const HttpResult result = client->GET(At("http", "localhost", port_, c.path));
        EXPECT_EQ(result.error, "") << c.path;
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.ok, c.ok) << c.path;
        EXPECT_EQ(result.body, c.body) << c.path;
    }
}

TEST_F(WinHttpTransportTest, SendsItsHeadersAsGivenAndNoOthersOfItsOwn) {
    auto client = Client();
    // The value holds non-ASCII characters, and the check below expects them as UTF-8 bytes on the
    // wire.
    client->SetDefaultHeader(u"X-Course", u"caf\u00e9 \u0645");
    // The first answer sets a cookie; the second request must not send it back.
    const HttpResult first = client->GET(At("http", "127.0.0.1", port_, "/cookie"));
    ASSERT_EQ(first.status, 200u) << first.error;
    // The scheme is written in upper case here and must still be taken as http.
    const HttpResult result = client->GET(At("HTTP", "127.0.0.1", port_, "/headers"));
    ASSERT_EQ(result.status, 200u) << result.error;
    const std::string& seen = result.body;  // "name: value" lines, names in lower case
    EXPECT_NE(seen.find("x-course: caf\xc3\xa9 \xd9\x85\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("user-agent: PelnorWineTest/1\n"), std::string::npos) << seen;
    // Neither the cookie that the first answer set nor any header starting with "accept" may
    // appear, so the transport adds no cookie or accept lines of its own.
    EXPECT_EQ(seen.find("cookie"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("accept"), std::string::npos) << seen;
}

TEST_F(WinHttpTransportTest, BodiesGoOutWithTheirLengthAndTypeEvenWhenEmpty) {
    auto client = Client();
    const HttpResult post = client->POST(At("http", "127.0.0.1", port_, "/body"), "a=1&b=%D9%85",
                                         u"application/x-www-form-urlencoded");
    // The server echoes method, content type, length and body separated by |; the 12 is the byte
    // count of a=1&b=%D9%85.
    EXPECT_EQ(post.body, "POST|application/x-www-form-urlencoded|12|a=1&b=%D9%85");
    const HttpResult put = client->PUT(At("http", "127.0.0.1", port_, "/body"), "", u"text/plain");
    // Even an empty PUT carries its content type and a length of 0.
    EXPECT_EQ(put.body, "PUT|text/plain|0|");
}

TEST_F(WinHttpTransportTest, LargeBodyArrivesWhole) {
    const HttpResult result = Client()->GET(At("http", "127.0.0.1", port_, "/large"));
    ASSERT_EQ(result.status, 200u) << result.error;
    // The body is 3 × 1024 × 1024 + 7 = 3145735 bytes.
    ASSERT_EQ(result.body.size(), 3u * 1024 * 1024 + 7);
    // Samples every 4099th byte, where byte i is 'a' + i % 26; for example i = 4099 gives 4099 %
    // 26 = 17, which is 'r'.
    for (std::size_t i = 0; i < result.body.size(); i += 4099) {
        ASSERT_EQ(result.body[i], static_cast<char>('a' + i % 26)) << i;
    }
}

TEST_F(WinHttpTransportTest, SilentServerEndsAsReceiveTimeOut) {
    const auto silent = PortFromEnvironment("PELNOR_TEST_SILENT_PORT");
    ASSERT_TRUE(silent);
    // A one-second receive limit against a server that accepts the connection and never answers.
    const HttpResult result = Client(1000ms)->GET(At("http", "127.0.0.1", *silent, "/"));
    // The error text names the step that failed, followed by the Windows error code.
    EXPECT_EQ(result.error, "Receive failed: 12002");  // ERROR_WINHTTP_TIMEOUT
    EXPECT_EQ(result.status, 0u);
    EXPECT_FALSE(result.ok);
}

TEST_F(WinHttpTransportTest, RefusesPlainHttpToOtherHostsAndUntrustedCertificates) {
    const auto guard = PortFromEnvironment("PELNOR_TEST_GUARD_PORT");  // on 127.0.0.2
    const auto https = PortFromEnvironment("PELNOR_TEST_UNTRUSTED_PORT");
    ASSERT_TRUE(guard && https);
    auto client = Client();
    const HttpResult plain = client->GET(At("http", "127.0.0.2", *guard, "/secret"));
    EXPECT_EQ(plain.error, "HTTPS required");
    const HttpResult untrusted = client->GET(At("https", "127.0.0.1", *https, "/text"));
    // rfind from position 0 is a prefix check: the error must begin with "Send failed: ", whatever
    // code follows.
    EXPECT_EQ(untrusted.error.rfind("Send failed: ", 0), 0u) << untrusted.error;
    EXPECT_EQ(untrusted.status, 0u);
    // Nothing is expected to listen on port 1, so the refused connection also surfaces as a send
    // failure.
    const HttpResult refused = client->GET(At("http", "127.0.0.1", 1, "/"));
    EXPECT_EQ(refused.error.rfind("Send failed: ", 0), 0u) << refused.error;
}

TEST_F(WinHttpTransportTest, AnswerOverTheCapFailsAsTooLarge) {
    // /declared-large declares 2 MiB and then sends nothing: waiting for its body would end as
    // a receive time-out. /large is 3 MiB, chunked, with no declared length.
    HttpTransportOptions options = Options(3000ms);
    // A 1 MiB cap is below both the 2 MiB declared length and the 3 MiB chunked body.
    options.maxBodyBytes = 1024 * 1024;
    auto client = Client(options);
    for (const char* path : {"/declared-large", "/large"}) {
        const HttpResult result = client->GET(At("http", "127.0.0.1", port_, path));
        // Both paths fail with the cap's error and return neither a status nor a partial body.
        EXPECT_EQ(result.error, kBodyTooLargeError) << path;
        EXPECT_EQ(result.status, 0u) << path;
        EXPECT_EQ(result.body.size(), 0u) << path;
    }
}

TEST_F(WinHttpTransportTest, TricklingServerEndsAtTheTotalDeadline) {
    // /trickle sends a byte every 100 ms for 20 s: never idle long enough for a step limit.
    HttpTransportOptions options = Options(3000ms);
    // The 1.5 s total is below the 3 s receive limit, so only the total deadline can end this
    // request.
    options.timeouts.total = 1500ms;
    const auto start = std::chrono::steady_clock::now();
    const HttpResult result = Client(options)->GET(At("http", "127.0.0.1", port_, "/trickle"));
    EXPECT_EQ(result.error, "Receive failed: 12002");  // ERROR_WINHTTP_TIMEOUT
    EXPECT_EQ(result.status, 0u);
    // Ten seconds is a loose bound, still well under the 20 s the trickle would last.
    EXPECT_LT(Since(start).count(), 10.0) << "the request ran on past its deadline";
}

// Run alone (a separate process): cancelling is for the whole process and has no way back.
TEST(WinHttpCancellationTest, CancelledRequestEndsWhileWaiting) {
    const auto silent = PortFromEnvironment("PELNOR_TEST_SILENT_PORT");
    // Skipped rather than failed, since this test may run alone without the servers.
    if (!silent) GTEST_SKIP() << "started without the loopback servers of the Linux side";
    HttpTransportOptions options = Options(60000ms);
    // Limits of 60 s and 120 s mean no time-out can end the request before the cancellation does.
    options.timeouts.total = 120000ms;
    auto client = Client(options);
    const auto start = std::chrono::steady_clock::now();
    // The cancellation comes from another thread 300 ms in, while the GET below is blocked on the
    // silent server.
    std::thread canceller([] {
        std::this_thread::sleep_for(300ms);
        CancelHttpRequests();
    });
    const HttpResult result = client->GET(At("http", "127.0.0.1", *silent, "/"));
    // Joined only after the GET has returned, so the thread has finished before the checks that
    // follow.
    canceller.join();
    EXPECT_EQ(result.error, kRequestCancelled);
    EXPECT_EQ(result.status, 0u);
    EXPECT_LT(Since(start).count(), 10.0) << "the cancellation was not noticed while waiting";
    // Later requests are refused without reaching the network.
    EXPECT_EQ(client->GET(At("http", "127.0.0.1", *silent, "/")).error, kRequestCancelled);
}

}  // namespace
