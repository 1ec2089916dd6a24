// The platform HTTP client on its real libcurl transport against real servers on loopback.

#include <gtest/gtest.h>

#include <condition_variable>

#include "service/http_client.h"
#include "service_test_support.h"
#include "util/text.h"

namespace {

using namespace std::chrono_literals;
using service_test::LoopbackServer;
using service_test::RawListener;

// Every client the fixture builds sends these two values as its identity. The identity test
// compares x-desktop-key and x-dn-93xz with their UTF-8 forms, so the non-ASCII character in kName
// checks that header values go out as UTF-8.
const char16_t kKey[] = u"S0VZLUtFWQ==";
const char16_t kName[] = u"Maker Model \u0645";

class PlatformHttpClientTest : public ::testing::Test {
protected:
    // The certificates are made once per suite, so every test shares one CA, one CA-signed server
    // pair and one self-signed pair. SetUp fails each test when generation reported ok false,
    // rather than letting servers start with unusable files.
    static void SetUpTestSuite() {
        certs_ = new service_test::TestCertificates(service_test::MakeTestCertificates());
    }
    // The folder is removed before the struct is freed because certs_->folder is read here. The
    // error_code overload keeps a failed removal from throwing during teardown.
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(certs_->folder, ignored);
        delete certs_;
    }

    void SetUp() override { ASSERT_TRUE(certs_->ok) << "openssl could not make test certificates"; }

    static std::unique_ptr<PlatformHttpClient> Client(
        HttpTimeouts timeouts = Short(), bool trustTestCa = true,
        std::u16string portal = u"https://127.0.0.3") {
        HttpTransportOptions options;
        options.timeouts = timeouts;
        options.userAgent = "PelnorTest/1";
        if (trustTestCa) options.caBundlePath = certs_->caCert.string();
        HttpClientEnvironment environment;
        environment.identity = [] { return DesktopIdentityHeaders(kKey, kName); };
        // The portal string is captured by value, so the lambda stays valid after Client returns.
        environment.portalAddress = [portal] { return portal; };
        return std::make_unique<PlatformHttpClient>(CreateHttpTransport(options), environment);
    }

    // Budgets of a few seconds keep a hang from stalling the suite. The timeout tests lower only
    // the one field they exercise, so that limit is reached first.
    static HttpTimeouts Short() {
        HttpTimeouts timeouts;
        timeouts.resolve = 2000ms;
        timeouts.connect = 2000ms;
        timeouts.send = 3000ms;
        timeouts.receive = 3000ms;
        return timeouts;
    }

    // Serves the test-CA-signed certificate and answers GET /echo with "echo", the reply the
    // identity and trust tests check.
    static std::unique_ptr<LoopbackServer> Https(const std::string& address) {
        auto server =
            std::make_unique<LoopbackServer>(address, certs_->serverCert, certs_->serverKey);
        server->Handle("GET", "/echo", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("echo", "text/plain");
        });
        return server;
    }

    static std::u16string Address(const std::string& scheme, const std::string& host, int port,
                                  const std::string& path) {
        return FromUtf8(scheme + "://" + host + ":" + std::to_string(port) + path);
    }

    static service_test::TestCertificates* certs_;
};

service_test::TestCertificates* PlatformHttpClientTest::certs_ = nullptr;

// httplib::Headers is a multimap, so a name sent twice is counted twice. An expected total of 7
// therefore also proves that no identity name was duplicated.
std::size_t CountIdentityHeaders(const httplib::Headers& headers) {
    std::size_t count = 0;
    for (const auto& header : headers) count += IsIdentityHeaderName(header.first) ? 1 : 0;
    return count;
}

TEST_F(PlatformHttpClientTest, IdentityGoesOnceToPlatformHostsAndNeverElsewhere) {
    auto local = Https("127.0.0.1");
    auto other = Https("127.0.0.2");
    auto portal = Https("127.0.0.3");
    LoopbackServer plain("127.0.0.1");
    plain.Handle("GET", "/echo", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("echo", "text/plain");
    });
    auto client = Client();
    client->SetDefaultHeader(u"X-Secret", u"s3cret");
    // These defaults reuse identity names in other letter cases. One header per name, with the key
    // equal to kKey and desktop-app equal to "true", shows the forged values are not sent
    // alongside or instead of the real ones.
    client->SetDefaultHeader(u"X-DESKTOP-KEY", u"forged");
    client->SetDefaultHeader(u"desktop-app", u"forged");
    client->SetDefaultHeader(u"X-Other", u"kept");

    struct Case {
        LoopbackServer* server;
        std::u16string address;
        bool identity;
    };
    // Each server is fresh and receives exactly one request, so Seen()[0] belongs to the current
    // case.
    const Case cases[] = {
        {local.get(), Address("https", "localhost", local->port(), "/echo"), true},
        {&plain, Address("http", "127.0.0.1", plain.port(), "/echo"), true},
        {portal.get(), Address("https", "127.0.0.3", portal->port(), "/echo"), true},
        {other.get(), Address("https", "127.0.0.2", other->port(), "/echo"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.address));
        const HttpResult result = client->GET(c.address);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.body, "echo");
        const auto seen = c.server->Seen();
        ASSERT_EQ(seen.size(), 1u);
        const httplib::Headers& h = seen[0].headers;
        EXPECT_EQ(h.count("X-Other"), 1u);
        EXPECT_EQ(h.count("User-Agent"), 1u);
        // No Accept header goes out, and User-Agent appears exactly once.
        EXPECT_EQ(h.count("Accept"), 0u);
        if (c.identity) {
            EXPECT_EQ(CountIdentityHeaders(h), 7u);
            for (const char* name : {"desktop-app", "x-desktop-key", "x-desktop-name", "x-dk-a1f9",
                                     "x-dn-93xz", "x-desktop-app", "x-tavlin-desktop"}) {
                EXPECT_EQ(h.count(name), 1u) << name;
            }
            EXPECT_EQ(h.find("x-desktop-key")->second, ToUtf8(kKey));
            EXPECT_EQ(h.find("x-dn-93xz")->second, ToUtf8(kName));
            EXPECT_EQ(h.find("desktop-app")->second, "true");
            // X-Secret follows the same rule as the identity headers, while X-Other reaches every
            // host.
            EXPECT_EQ(h.count("X-Secret"), 1u);
        } else {
            EXPECT_EQ(CountIdentityHeaders(h), 0u);
            EXPECT_EQ(h.count("X-Secret"), 0u);
        }
    }
}

// A plain-HTTP address to a non-local host fails with kHttpsRequired and status 0. The upper-case
// variant shows the scheme check ignores case.
TEST_F(PlatformHttpClientTest, PlainHttpToAnyOtherHostNeverConnects) {
    RawListener listener("127.0.0.2");
    ASSERT_GT(listener.port(), 0);
    auto client = Client();
    for (const std::string& address :
         {"http://127.0.0.2:" + std::to_string(listener.port()) + "/x",
          "HTTP://127.0.0.2:" + std::to_string(listener.port()) + "/x"}) {
        const HttpResult result = client->GET(FromUtf8(address));
        EXPECT_EQ(result.error, kHttpsRequired);
        EXPECT_EQ(result.status, 0u);
    }
    // No pending connection 200ms after both refusals shows the client refused before it ever
    // connected.
    EXPECT_FALSE(listener.ConnectionPending(200ms));

    // The same scheme in capitals to the local machine is accepted.
    LoopbackServer plain("127.0.0.1");
    plain.Handle("GET", "/x", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("x", "text/plain");
    });
    EXPECT_TRUE(client->GET(Address("HTTP", "LOCALHOST", plain.port(), "/x")).ok);
}

// The 302 comes back as the result: ok is false and error is empty because the transport
// succeeded, and the body is kept. Exactly one request reaching the server shows Location was not
// followed.
TEST_F(PlatformHttpClientTest, RedirectComesBackUnfollowed) {
    auto server = Https("127.0.0.1");
    server->Handle("GET", "/moved", [](const httplib::Request&, httplib::Response& r) {
        r.status = 302;
        r.set_header("Location", "/echo");
        r.set_content("see elsewhere", "text/plain");
    });
    const HttpResult result =
        Client()->GET(Address("https", "127.0.0.1", server->port(), "/moved"));
    EXPECT_EQ(result.status, 302u);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(result.body, "see elsewhere");
    EXPECT_EQ(server->Seen().size(), 1u);
}

TEST_F(PlatformHttpClientTest, LargeChunkedBodyArrivesWhole) {
    // 6 MiB + 123 = 6291579 seeded random bytes, including NULs. At 16391 bytes per chunk this
    // makes 383 full chunks and a final chunk of 13826 bytes.
    std::string expected(6 * 1024 * 1024 + 123, '\0');
    std::mt19937 random(7);
    for (char& c : expected) c = static_cast<char>(random());
    LoopbackServer server("127.0.0.1");
    server.Handle("GET", "/big", [&expected](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider(
            "application/octet-stream", [&expected](size_t offset, httplib::DataSink& sink) {
                // The min clamps the last write to the bytes that remain. done() is called once
                // offset + n reaches the size; until then httplib calls back with the next offset.
                const size_t n = std::min<size_t>(16 * 1024 + 7, expected.size() - offset);
                sink.write(expected.data() + offset, n);
                if (offset + n >= expected.size()) sink.done();
                return true;
            });
    });
    const HttpResult result = Client()->GET(Address("http", "127.0.0.1", server.port(), "/big"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.body.size(), expected.size());
    // EXPECT_TRUE on == avoids gtest printing megabytes of bytes on a mismatch.
    EXPECT_TRUE(result.body == expected);
}

// The handler stays silent until released, so only the 400ms receive budget can end the request.
// The elapsed time must fall between 400ms and 2500ms.
TEST_F(PlatformHttpClientTest, SilentServerEndsAtTheReceiveTimeOut) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    LoopbackServer server("127.0.0.1");
    server.Handle("GET", "/silent", [&](const httplib::Request&, httplib::Response& r) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate guards against spurious wakeups. The 10s bound keeps the server thread
        // from waiting forever.
        released.wait_for(lock, 10s, [&] { return release; });
        r.set_content("late", "text/plain");
    });
    HttpTimeouts timeouts = Short();
    timeouts.receive = 400ms;
    const auto start = std::chrono::steady_clock::now();
    const HttpResult result =
        Client(timeouts)->GET(Address("http", "127.0.0.1", server.port(), "/silent"));
    const auto waited = std::chrono::steady_clock::now() - start;
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    // The message is the phase prefix followed by the transport's numeric code. Status stays 0
    // because no status line arrived.
    EXPECT_EQ(result.error, "Receive failed: 28");
    EXPECT_EQ(result.status, 0u);
    EXPECT_GE(waited, 400ms);
    EXPECT_LT(waited, 2500ms);
}

TEST_F(PlatformHttpClientTest, StalledUploadEndsAtTheSendTimeOut) {
    RawListener listener("127.0.0.1");
    listener.HoldOnce();
    HttpTimeouts timeouts = Short();
    timeouts.send = 400ms;
    // A 48 MiB body leaves data still to write when the listener holds the connection. The "Send
    // failed" prefix and the 400ms lower bound show the send budget ended the request.
    const std::string body(48 * 1024 * 1024, 'b');
    const auto start = std::chrono::steady_clock::now();
    const HttpResult result =
        Client(timeouts)->POST(Address("http", "127.0.0.1", listener.port(), "/upload"), body,
                               u"application/octet-stream");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.error, "Send failed: 28");
    EXPECT_GE(waited, 400ms);
    EXPECT_LT(waited, 3000ms);
}

// Trust comes only from the supplied bundle. A self-signed server is rejected, and so is a test-CA
// server when the bundle is omitted.
TEST_F(PlatformHttpClientTest, UntrustedCertificatesFail) {
    LoopbackServer selfSigned("127.0.0.1", certs_->selfSignedCert, certs_->selfSignedKey);
    selfSigned.Handle("GET", "/echo", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("echo", "text/plain");
    });
    const HttpResult result =
        Client()->GET(Address("https", "localhost", selfSigned.port(), "/echo"));
    // In both halves the certificate failure is reported in the send phase with the same code, and
    // Seen() stays empty because no request reached a handler.
    EXPECT_EQ(result.error, "Send failed: 60");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(selfSigned.Seen().empty());

    // The test authority is not in the system's trust store.
    auto trusted = Https("127.0.0.1");
    const HttpResult systemStore =
        Client(Short(), /*trustTestCa=*/false)
            ->GET(Address("https", "127.0.0.1", trusted->port(), "/echo"));
    EXPECT_EQ(systemStore.error, "Send failed: 60");
    EXPECT_TRUE(trusted->Seen().empty());
}

TEST_F(PlatformHttpClientTest, BodiesAndContentTypesArriveAsGiven) {
    auto server = Https("127.0.0.1");
    server->Handle("POST", "/p",
                   [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
    server->Handle("PUT", "/p", [](const httplib::Request& q, httplib::Response& r) {
        r.status = 404;
        r.set_content(q.body, "text/plain");
    });
    auto client = Client();
    const std::u16string address = Address("https", "localhost", server->port(), "/p");

    // An empty POST still sends Content-Length 0 and the given content type. The 204 reply counts
    // as ok.
    const HttpResult empty = client->POST(address, "", u"text/plain; charset=utf-8");
    EXPECT_EQ(empty.status, 204u);
    EXPECT_TRUE(empty.ok);
    // The explicit length keeps the embedded NUL; without it the constructor would stop at the
    // first NUL.
    const std::string binary("a\0b=&%+\xff", 8);
    // An empty content type means no Content-Type header is sent. The binary body must survive
    // byte for byte in both directions.
    const HttpResult put = client->PUT(address, binary, u"");
    EXPECT_EQ(put.status, 404u);
    EXPECT_FALSE(put.ok);
    // A 404 gives ok false but an empty error, since error is only set for transport failures.
    EXPECT_TRUE(put.error.empty());
    EXPECT_EQ(put.body, binary);

    const auto seen = server->Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "text/plain; charset=utf-8");
    EXPECT_EQ(seen[0].headers.find("Content-Length")->second, "0");
    EXPECT_EQ(seen[0].body, "");
    EXPECT_EQ(seen[1].method, "PUT");
    EXPECT_EQ(seen[1].headers.count("Content-Type"), 0u);
    EXPECT_EQ(seen[1].headers.find("Content-Length")->second, "8");
    EXPECT_EQ(seen[1].body, binary);
}

// One client's requests to one server go out on the connection the first one opened (no new
// connect, no new secure handshake); a connection the server closed is replaced without a
// failure, and a request's headers never carry over to the next.
TEST_F(PlatformHttpClientTest, RequestsToOneServerReuseTheOpenConnection) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        auto server = secure ? Https("127.0.0.1") : std::make_unique<LoopbackServer>("127.0.0.1");
        std::mutex mutex;
        std::vector<int> ports;
        // A matching remote port on the server side means the request came over the same TCP
        // connection.
        const auto record = [&](const httplib::Request& q) {
            std::lock_guard<std::mutex> lock(mutex);
            ports.push_back(q.remote_port);
        };
        server->Handle("GET", "/a", [&](const httplib::Request& q, httplib::Response& r) {
            record(q);
            r.set_content("a", "text/plain");
        });
        server->Handle("PUT", "/b", [&](const httplib::Request& q, httplib::Response& r) {
            record(q);
            r.set_content(q.body, "text/plain");
        });
        server->Handle("GET", "/last", [&](const httplib::Request& q, httplib::Response& r) {
            record(q);
            // Asking the client to close after /last forces the fourth request to open a new
            // connection, which must still succeed.
            r.set_header("Connection", "close");
            r.set_content("bye", "text/plain");
        });
        auto client = Client();
        const auto at = [&](const std::string& path) {
            return Address(secure ? "https" : "http", "127.0.0.1", server->port(), path);
        };
        EXPECT_EQ(client->GET(at("/a")).body, "a");
        EXPECT_EQ(client->PUT(at("/b"), "k=v", u"application/x-www-form-urlencoded").body, "k=v");
        EXPECT_EQ(client->GET(at("/last")).body, "bye");
        const HttpResult after = client->GET(at("/a"));
        EXPECT_TRUE(after.ok) << after.error;

        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(ports.size(), 4u);
        EXPECT_EQ(ports[1], ports[0]);
        EXPECT_EQ(ports[2], ports[0]);
        EXPECT_NE(ports[3], ports[0]);  // the server closed the first connection
        const auto seen = server->Seen();
        ASSERT_EQ(seen.size(), 4u);
        // Content-Type appears on the PUT only. The GET that follows it carries neither
        // Content-Type nor Content-Length, so nothing carries over from the PUT.
        EXPECT_EQ(seen[1].headers.count("Content-Type"), 1u);
        EXPECT_EQ(seen[2].headers.count("Content-Type"), 0u);
        EXPECT_EQ(seen[2].headers.count("Content-Length"), 0u);
    }
}

TEST_F(PlatformHttpClientTest, BrokenAndHostileServersGiveErrorsNotCrashes) {
    struct Case {
        std::string answer;
        std::string error;
    };
    // The cases are a reply that is not HTTP, a body of 5 bytes against a Content-Length of 100, a
    // chunk size that is not hex, and a reply with no bytes at all. Each must give its own code
    // with status 0 and an empty body.
    const Case cases[] = {
        {"this is not HTTP\r\n\r\n", "Receive failed: 1"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", "Receive failed: 18"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nZZZ\r\n", "Receive failed: 56"},
        {"", "Receive failed: 52"},
    };
    // One client serves every case, so a broken connection must not spoil the next request.
    auto client = Client();
    for (const Case& c : cases) {
        RawListener listener("127.0.0.1");
        listener.AnswerOnce(c.answer);
        const HttpResult result = client->GET(Address("http", "127.0.0.1", listener.port(), "/"));
        EXPECT_EQ(result.error, c.error) << c.answer;
        EXPECT_EQ(result.status, 0u);
        EXPECT_TRUE(result.body.empty());
    }
    // Nobody listening.
    int closedPort = 0;
    {
        // The listener's port is free again once the listener is destroyed, so connecting to it is
        // refused. That failure is reported under the send prefix.
        RawListener gone("127.0.0.1");
        closedPort = gone.port();
    }
    EXPECT_EQ(client->GET(Address("http", "127.0.0.1", closedPort, "/")).error, "Send failed: 7");
}

}  // namespace
