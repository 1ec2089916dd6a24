/*
 * Tests PlatformHttpClient through a FakeTransport that records each request and returns one
 * prepared result, along with the address helpers it uses. NormalizeBaseAddress and CrackAddress
 * are checked case by case, and CrackAddress is also compared with HostOf on random addresses. The
 * client tests cover what is refused before sending, how default and identity headers and the body
 * reach the wire, when a result counts as ok, and default headers changing while requests run on
 * other threads.
 */
#include "service/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "base/url_rules.h"
#include "util/text.h"

namespace {

// Records what reaches the wire and answers with a prepared result.
class FakeTransport : public HttpTransport {
public:
    explicit FakeTransport(HttpResult answer) : answer_(std::move(answer)) {}
    // Every call gets the same answer; the copies kept in requests let a test check exactly what
    // would have been sent.
    HttpResult Send(const HttpTransportRequest& request) override {
        requests.push_back(request);
        return answer_;
    }
    std::vector<HttpTransportRequest> requests;

private:
    HttpResult answer_;
};

HttpResult Answer(std::uint32_t status, std::string body = {}, std::string error = {}) {
    HttpResult result;
    result.status = status;
    result.body = std::move(body);
    result.error = std::move(error);
    return result;
}

// transport points into the object that client owns, so it is only valid while client lives.
struct ClientUnderTest {
    FakeTransport* transport;
    std::unique_ptr<PlatformHttpClient> client;
};

// With identityAvailable false the source passes an empty key, so DesktopIdentityHeaders yields
// nothing and platform requests must be refused.
ClientUnderTest MakeClient(HttpResult answer, bool identityAvailable = true) {
    auto transport = std::make_unique<FakeTransport>(std::move(answer));
    FakeTransport* raw = transport.get();
    HttpClientEnvironment environment;
    environment.identity = [identityAvailable] {
        return DesktopIdentityHeaders(identityAvailable ? u"KEY" : u"", u"Name");
    };
    environment.portalAddress = [] { return std::u16string(u"https://portal.example"); };
    return {raw, std::make_unique<PlatformHttpClient>(std::move(transport), environment)};
}

// Case-insensitive lookup of the first header with that name, or nullptr; lowerName must already
// be lower case, since only the sent name is lowered.
const std::string* FindHeader(const HttpTransportRequest& request, std::string_view lowerName) {
    for (const auto& [name, value] : request.headers) {
        if (ToLowerAscii(name) == lowerName) return &value;
    }
    return nullptr;
}

TEST(NormalizeBaseAddress, TrimsSlashesAndAddsHttpsWhenThereIsNoScheme) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"", u""},
        {u"/\\//", u""},
        {u"school.example/", u"https://school.example"},
        {u"school.example\\/", u"https://school.example"},
        {u"http://127.0.0.1:47210//", u"http://127.0.0.1:47210"},
        {u"https://a.example/base/", u"https://a.example/base"},
        {u"ftp://a", u"ftp://a"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeBaseAddress(in), out) << ToUtf8(in);
}

TEST(CrackAddress, SplitsSchemeHostPortAndPath) {
    struct Case {
        std::u16string address;
        bool ok;
        std::string scheme, host;
        std::uint16_t port;
        std::string path;
    };
    // Built by appending: GCC 12 misreads "literal + temporary" of char16_t strings.
    const auto join = [](std::initializer_list<std::u16string_view> parts) {
        std::u16string text;
        for (std::u16string_view part : parts) text += part;
        return text;
    };
    const std::u16string longHost(257, u'a');
    const std::u16string longPath = join({u"/", std::u16string(2048, u'p')});
    // Accepted rows show scheme and host lowered with path case kept, fragment and user part
    // dropped, 443 or 80 by default and 0 for other schemes, an empty port taken as default,
    // leading zeros read, and unsafe path characters percent-encoded as UTF-8 (ä gives %C3%A4).
    // Rejected rows cover a missing scheme or host, ports 0 and above 65535, CR LF, an open
    // bracket, a scheme starting with a digit, a 257-character host (256 passes) and a
    // 2049-character path.
    const Case cases[] = {
        {u"HTTPS://Api.Example.COM/A/b?c=d#frag", true, "https", "api.example.com", 443,
         "/A/b?c=d"},
        {u"http://localhost:8080", true, "http", "localhost", 8080, "/"},
        {u"http://127.0.0.1?q", true, "http", "127.0.0.1", 80, "/?q"},
        {u"https://user:pw@host.example/x", true, "https", "host.example", 443, "/x"},
        {u"https://[::1]:9/", true, "https", "[::1]", 9, "/"},
        {u"https://host/a b\u00e4\"<>", true, "https", "host", 443, "/a%20b%C3%A4%22%3C%3E"},
        {u"https://host:/", true, "https", "host", 443, "/"},
        {u"https://host:0000080/", true, "https", "host", 80, "/"},
        {u"ftp://host/", true, "ftp", "host", 0, "/"},
        {join({u"https://", std::u16string(256, u'a'), u"/"}), true, "https", std::string(256, 'a'),
         443, "/"},
        {u"host/path", false, "", "", 0, ""},
        {u"https://", false, "", "", 0, ""},
        {u"https:///path", false, "", "", 0, ""},
        {u"https://host:99999/", false, "", "", 0, ""},
        {u"https://host:0/", false, "", "", 0, ""},
        {u"https://ho\r\nst/", false, "", "", 0, ""},
        {u"https://[::1/", false, "", "", 0, ""},
        {u"1https://host/", false, "", "", 0, ""},
        {join({u"https://", longHost, u"/"}), false, "", "", 0, ""},
        {join({u"https://host", longPath}), false, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.address).substr(0, 80));
        const std::optional<CrackedAddress> cracked = CrackAddress(c.address);
        ASSERT_EQ(cracked.has_value(), c.ok);
        if (!cracked) continue;
        EXPECT_EQ(cracked->scheme, c.scheme);
        EXPECT_EQ(cracked->host, c.host);
        EXPECT_EQ(cracked->port, c.port);
        EXPECT_EQ(cracked->pathAndQuery, c.path);
    }
}

// Hostile addresses: whenever the URL rules name a host, the client connects to exactly that
// host, so the identity decided for one host can never travel to another.
TEST(CrackAddress, ConnectsToTheHostTheUrlRulesJudged) {
    // Characters chosen to trip the parsers: separators, user and port marks, brackets, percent,
    // both slashes, whitespace and non-ASCII.
    const std::u16string alphabet = u"abAB.-_:@%[]/\\?#190 \t\u00e4\uFFFF";
    const std::u16string prefixes[] = {u"https://", u"HTTP://", u"http://", u"ftp://", u""};
    // A fixed seed gives the same 20000 addresses on every run, so a failing address can be
    // reproduced.
    std::mt19937 random(11);
    int judged = 0;
    for (int round = 0; round < 20000; ++round) {
        std::u16string address = prefixes[random() % 5];
        const std::size_t length = random() % 24;
        for (std::size_t i = 0; i < length; ++i)
            address.push_back(alphabet[random() % alphabet.size()]);
        const std::u16string host = HostOf(address);
        const std::optional<CrackedAddress> cracked = CrackAddress(address);
        // Only addresses where HostOf finds a host are judged, and the final count makes sure more
        // than 100 were.
        if (host.empty()) continue;
        ++judged;
        ASSERT_TRUE(cracked) << ToUtf8(address);
        EXPECT_EQ(FromUtf8(cracked->host), host) << ToUtf8(address);
    }
    EXPECT_GT(judged, 100);
}

TEST(PlatformHttpClient, RefusesBeforeSendingWhatItMustNotSend) {
    struct Case {
        std::u16string address;
        std::string_view error;
    };
    const Case cases[] = {
        {u"http://example.com/", kHttpsRequired},
        {u"http://127.0.0.2/", kHttpsRequired},
        {u"http://localhost./", kHttpsRequired},
        {u"http://user@localhost/", kHttpsRequired},
        {u"ftp://localhost/", kHttpsRequired},
        {u"localhost/x", kFailedToParseUrl},
        {u"", kFailedToParseUrl},
    };
    for (const Case& c : cases) {
        // A fresh client per row, so an empty request list proves that row was refused before the
        // transport.
        ClientUnderTest t = MakeClient(Answer(200, "unexpected"));
        const HttpResult result = t.client->GET(c.address);
        EXPECT_EQ(result.error, c.error) << ToUtf8(c.address);
        EXPECT_EQ(result.status, 0u);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(t.transport->requests.empty());
    }
    ClientUnderTest t = MakeClient(Answer(200), /*identityAvailable=*/false);
    // A platform-host request without the identity is refused rather than sent without it.
    EXPECT_EQ(t.client->PUT(u"https://api.portal.example/c", "a=1", u"text/plain").error,
              kDesktopIdentityUnavailable);
    EXPECT_TRUE(t.transport->requests.empty());
    // Without the identity, other hosts are still reachable.
    EXPECT_TRUE(t.client->GET(u"https://cdn.example.net/").ok);
}

TEST(PlatformHttpClient, BuildsTheWireRequest) {
    ClientUnderTest t = MakeClient(Answer(201, "made"));
    t.client->SetDefaultHeader(u"X-Secret", u"s");
    // The checks below show the forged key replaced by the real one, the old content type replaced
    // by the PUT's own, and the CR LF value and Content-Length left out.
    t.client->SetDefaultHeader(u"X-DESKTOP-KEY", u"forged");
    t.client->SetDefaultHeader(u"content-type", u"text/old");
    t.client->SetDefaultHeader(u"X-Injected", u"a\r\nHost: evil");
    t.client->SetDefaultHeader(u"Content-Length", u"99");
    const HttpResult result =
        t.client->PUT(u"HTTP://LocalHost:47210/api?x=1", "", u"application/json");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.status, 201u);
    EXPECT_EQ(result.body, "made");
    ASSERT_EQ(t.transport->requests.size(), 1u);
    const HttpTransportRequest& sent = t.transport->requests[0];
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_FALSE(sent.secure);
    EXPECT_EQ(sent.host, "localhost");
    EXPECT_EQ(sent.port, 47210);
    EXPECT_EQ(sent.pathAndQuery, "/api?x=1");
    EXPECT_TRUE(sent.hasBody);
    // An empty PUT body still counts as a body.
    EXPECT_EQ(sent.body, "");
    ASSERT_TRUE(FindHeader(sent, "content-type"));
    EXPECT_EQ(*FindHeader(sent, "content-type"), "application/json");
    EXPECT_EQ(*FindHeader(sent, "x-desktop-key"), "KEY");
    EXPECT_EQ(*FindHeader(sent, "x-secret"), "s");
    EXPECT_FALSE(FindHeader(sent, "x-injected"));
    EXPECT_FALSE(FindHeader(sent, "content-length"));
    int contentTypes = 0;
    for (const auto& header : sent.headers)
        contentTypes += ToLowerAscii(header.first) == "content-type";
    EXPECT_EQ(contentTypes, 1);

    // GET: no body, no content type; other hosts get neither identity nor secret.
    t.client->GET(u"https://cdn.example.net/v.js");
    const HttpTransportRequest& get = t.transport->requests.back();
    EXPECT_EQ(get.method, "GET");
    EXPECT_FALSE(get.hasBody);
    EXPECT_TRUE(get.secure);
    // GET sends no type of its own, so the default text/old goes out unchanged.
    EXPECT_EQ(*FindHeader(get, "content-type"), "text/old");
    EXPECT_FALSE(FindHeader(get, "x-secret"));
    EXPECT_FALSE(FindHeader(get, "x-desktop-key"));
}

TEST(PlatformHttpClient, OkOnlyFor2xxAndTransportErrorsCarryNoStatus) {
    // ok holds only for statuses 200 to 299. A transport error overrides any status: the 200 with
    // a partial body comes back with status 0 and no body.
    const std::pair<HttpResult, bool> cases[] = {
        {Answer(200), true},           {Answer(299), true},
        {Answer(302, "moved"), false}, {Answer(404), false},
        {Answer(199), false},          {Answer(200, "partial", "Receive failed: 28"), false},
    };
    for (const auto& [answer, ok] : cases) {
        ClientUnderTest t = MakeClient(answer);
        const HttpResult result = t.client->POST(u"https://example.net/", "b", u"");
        EXPECT_EQ(result.ok, ok) << answer.status;
        if (!answer.error.empty()) {
            EXPECT_EQ(result.error, answer.error);
            EXPECT_EQ(result.status, 0u);
            EXPECT_TRUE(result.body.empty());
        } else {
            EXPECT_EQ(result.status, answer.status);
        }
    }
    // A client made without a transport reports kTransportUnavailable instead of sending.
    PlatformHttpClient noTransport(nullptr, {});
    EXPECT_EQ(noTransport.GET(u"https://example.net/").error, kTransportUnavailable);
}

// Requests on several threads while others change the default headers: each request works on
// its own consistent copy.
TEST(PlatformHttpClient, DefaultHeadersMayChangeWhileRequestsRun) {
    class CountingTransport : public HttpTransport {
    public:
        HttpResult Send(const HttpTransportRequest& request) override {
            if (request.headers.empty()) missing.fetch_add(1);
            return Answer(200);
        }
        std::atomic<int> missing{0};
    };
    auto transport = std::make_unique<CountingTransport>();
    CountingTransport* counting = transport.get();
    // An empty environment has no identity source or portal, which does not block example.net
    // since foreign hosts need no identity.
    PlatformHttpClient client(std::move(transport), HttpClientEnvironment{});
    // Set before any thread starts, so every request should carry at least this header; an empty
    // header list means a request saw a partly built or cleared set.
    client.SetDefaultHeader(u"A", u"1");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&client, t] {
            for (int i = 0; i < 200; ++i) {
                // Even-numbered threads keep setting seven rotating names, H0 to H6, while odd
                // ones each send 200 GETs.
                if (t % 2 == 0) {
                    const std::u16string name{u'H', static_cast<char16_t>(u'0' + i % 7)};
                    client.SetDefaultHeader(name, u"v");
                } else {
                    client.GET(u"https://example.net/");
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counting->missing.load(), 0);
}

}  // namespace
