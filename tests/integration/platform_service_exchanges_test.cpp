// The exchanges with the platform service (content request, video-service script, version
// check) through the real client against a real server on loopback.

#include <gtest/gtest.h>

#include "base/startup_rules.h"
#include "links/content_data.h"
#include "service/device_identity.h"
#include "service/http_client.h"
#include "service_test_support.h"
#include "tenant_profile.h"
#include "update/version_check.h"
#include "util/scrambled.h"
#include "util/text.h"

namespace {

using namespace std::chrono_literals;
using service_test::LoopbackServer;

// Fixed identity values let tests match x-desktop-key exactly. The portal address is a name that
// no loopback server uses.
std::unique_ptr<PlatformHttpClient> TestClient() {
    HttpTransportOptions options;
    options.timeouts.resolve = options.timeouts.connect = 2000ms;
    options.timeouts.send = options.timeouts.receive = 3000ms;
    HttpClientEnvironment environment;
    environment.identity = [] { return DesktopIdentityHeaders(u"S0VZ", u"Test Machine"); };
    environment.portalAddress = [] { return std::u16string(u"https://school.example.org"); };
    return std::make_unique<PlatformHttpClient>(CreateHttpTransport(options), environment);
}

// Adds a trailing slash so callers can append a path or the service can add its own.
std::u16string Base(const LoopbackServer& server) {
    return FromUtf8("http://127.0.0.1:" + std::to_string(server.port()) + "/");
}

// A service whose next answer the test sets.
struct ScriptedService {
    LoopbackServer server{"127.0.0.1"};
    // The handler runs on the server's thread while Answer runs on the test thread, so status,
    // body and type are read and written only under this mutex.
    std::mutex mutex;
    int status = 200;
    std::string body;
    std::string type = "application/json";

    // A single route replies with whatever Answer last stored. Until Answer is called, it returns
    // 200 with an empty body labelled as JSON.
    ScriptedService(const std::string& method, const std::string& path) {
        server.Handle(method, path, [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(mutex);
            r.status = status;
            r.set_content(body, type.c_str());
        });
    }
    // All three fields change under one lock, so a request never sees a new status paired with an
    // old body.
    void Answer(int newStatus, std::string newBody, std::string newType = "application/json") {
        std::lock_guard<std::mutex> lock(mutex);
        status = newStatus;
        body = std::move(newBody);
        type = std::move(newType);
    }
};

// GetContentData takes the id before the token, while BuildContentRequestBody takes the token
// first. The characters +, & and % check that both are encoded the same way.
TEST(ContentExchange, RecordMessageAndFailuresFromARealService) {
    const ContentApi api = BuildContentApi();
    ScriptedService service("PUT", api.path);
    auto client = TestClient();

    service.Answer(200, "{\"" + api.memberData + "\":{\"" + api.memberType + "\":\"pdf\",\"" +
                            api.memberAddress + "\":\"https://files.example/a.pdf\",\"" +
                            api.memberWatermark + "\":\"\\u0637\\u0627\\u0644\\u0628\"}}");
    std::string message;
    const auto record =
        GetContentData(*client, api, Base(service.server), "id+1&x", "tok=%", &message);
    ASSERT_TRUE(record) << message;
    EXPECT_EQ(record->type, "pdf");
    EXPECT_EQ(record->address, "https://files.example/a.pdf");
    EXPECT_EQ(record->watermark, "\xd8\xb7\xd8\xa7\xd9\x84\xd8\xa8");
    const auto seen = service.server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "PUT");
    EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].body, BuildContentRequestBody(api, "tok=%", "id+1&x"));
    EXPECT_EQ(seen[0].headers.find("x-desktop-key")->second, "S0VZ");

    struct Failure {
        int status;
        std::string body, type, message;
    };
    // Only a string "message" in a JSON reply is passed on, decoded to UTF-8. An HTML page, a
    // numeric message or a redirect leaves the text empty.
    const Failure failures[] = {
        {404, R"({"message":"Link expired"})", "application/json", "Link expired"},
        {403, R"({"message":"\u0645\u0645\u0646\u0648\u0639"})", "application/json",
         "\xd9\x85\xd9\x85\xd9\x86\xd9\x88\xd8\xb9"},
        {404, "<html><body>Not Found</body></html>", "text/html", ""},
        {500, R"({"message":42})", "application/json", ""},
        {302, "", "text/plain", ""},
    };
    for (const Failure& f : failures) {
        service.Answer(f.status, f.body, f.type);
        std::string text;
        EXPECT_FALSE(GetContentData(*client, api, Base(service.server), "id", "tok", &text))
            << f.body;
        EXPECT_EQ(text, f.message) << f.body;
    }
    // A 200 whose body is a page, not a record.
    service.Answer(200, "<html>maintenance</html>", "text/html");
    // A 200 whose body is not a record fails, and a null message pointer must be accepted.
    EXPECT_FALSE(GetContentData(*client, api, Base(service.server), "id", "tok", nullptr));

    // Transport refusals and failures arrive as the message.
    std::string refused;
    // The client's HTTPS refusal and its connect failure reach the caller as the message text.
    EXPECT_FALSE(GetContentData(*client, api, u"http://school.example.org", "id", "tok", &refused));
    EXPECT_EQ(refused, kHttpsRequired);
    int closedPort = 0;
    {
        service_test::RawListener gone("127.0.0.1");
        closedPort = gone.port();
    }
    std::string unreachable;
    EXPECT_FALSE(GetContentData(*client, api,
                                FromUtf8("http://127.0.0.1:" + std::to_string(closedPort)), "id",
                                "tok", &unreachable));
    EXPECT_EQ(unreachable, "Send failed: 7");
}

TEST(ContentExchange, VideoServiceScriptIsFetchedForVideoServiceContent) {
    // The route captures digits, and scriptNumber 3 appended to videoScriptAddress gives
    // /video-script/3. On a 404 the script stays empty and the content type is u"url_direct".
    ScriptedService scripts("GET", R"(/video-script/(\d+))");
    ContentApi api = BuildContentApi();
    api.videoScriptAddress =
        "http://127.0.0.1:" + std::to_string(scripts.server.port()) + "/video-script/";
    ContentRecord record;
    record.videoLink = "https://www.youtube.com/watch?v=abcdefghijk";
    record.scriptNumber = 3;
    auto client = TestClient();
    // The fetcher wraps the real client, so SelectContent's script request goes over the actual
    // transport.
    const ScriptFetcher fetch = [&client](std::u16string_view address) {
        return client->GET(address);
    };

    scripts.Answer(200, "console.log('script 3');", "text/javascript");
    SessionState profile;
    SelectContent(record, api, profile, fetch);
    EXPECT_EQ(profile.contentScript, u"console.log('script 3');");
    EXPECT_EQ(scripts.server.Seen().back().path, "/video-script/3");

    scripts.Answer(404, R"({"message":"no script"})");
    SessionState missing;
    SelectContent(record, api, missing, fetch);
    EXPECT_EQ(missing.contentScript, u"");
    EXPECT_EQ(missing.contentType, u"url_direct");
}

TEST(VersionExchange, EveryAnswerKindAgainstARealService) {
    ScriptedService service("GET", UnscrambleToString(tenant::kVersionPath));
    auto client = TestClient();
    // These cases pin the behaviour for 4.17.0. A newer version as a string or number, or a 201
    // status, reports an update. An equal number, "4.17.9", a non-numeric version, an array body,
    // HTML, or a 302, 404 or 503 do not. is_required counts for "1" and 1.7 but not for true. The
    // link is returned only when it is present.
    const double running = ParseRunningVersion(u"4.17.0");
    struct Case {
        int status;
        std::string body;
        bool available, required;
        std::u16string link;
    };
    const Case cases[] = {
        {200, R"({"version":"4.18"})", true, false, u""},
        {200, R"({"version":4.17})", false, false, u""},
        {200, R"({"version":"4.17.9"})", false, false, u""},
        {200, R"({"version":5,"is_required":"1","link":"https://f.example/s.exe"})", true, true,
         u"https://f.example/s.exe"},
        {200, R"({"version":5,"is_required":true})", true, false, u""},
        {200, R"({"version":5,"is_required":1.7})", true, true, u""},
        {200, R"({"version":"latest"})", false, false, u""},
        {200, R"([{"version":9}])", false, false, u""},
        {200, "<html><body>Error</body></html>", false, false, u""},
        {201, R"({"version":"9"})", true, false, u""},
        {302, R"({"version":"9"})", false, false, u""},
        {404, R"({"version":"9"})", false, false, u""},
        {503, "", false, false, u""},
    };
    for (const Case& c : cases) {
        service.Answer(c.status, c.body);
        const VersionCheckResult result = CheckForUpdate(*client, running, Base(service.server));
        EXPECT_EQ(result.updateAvailable, c.available) << c.status << " " << c.body;
        EXPECT_EQ(result.isRequired, c.required) << c.body;
        EXPECT_EQ(result.link, c.link) << c.body;
    }
    // The .invalid name cannot resolve, and the check reports no update instead of failing.
    EXPECT_FALSE(CheckForUpdate(*client, running, u"http://example.invalid").updateAvailable);
}

// The shared client carries this machine's own identity to a local service.
TEST(VersionExchange, SharedClientSendsTheMachineIdentity) {
    ScriptedService service("GET", UnscrambleToString(tenant::kVersionPath));
    service.Answer(200, R"({"version":"99","link":"https://f.example/n.exe"})");
    const VersionCheckResult result =
        CheckForUpdate(ParseRunningVersion(u"4.17.0"), Base(service.server));
    EXPECT_TRUE(result.updateAvailable);
    EXPECT_EQ(result.link, u"https://f.example/n.exe");
    const auto seen = service.server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    // A non-empty key keeps the header comparison from passing on two empty values.
    ASSERT_FALSE(DeviceKey().empty());
    EXPECT_EQ(seen[0].headers.find("x-desktop-key")->second, ToUtf8(DeviceKey()));
    EXPECT_EQ(seen[0].headers.find("x-desktop-name")->second, ToUtf8(DeviceName()));
    EXPECT_EQ(seen[0].headers.find("User-Agent")->second, UnscrambleToString(tenant::kUserAgent));
}

}  // namespace
