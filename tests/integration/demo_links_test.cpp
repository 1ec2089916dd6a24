// The demo course end to end through the player's own code: links scraped from the running
// service's course page, opened by ParseSchemeArgs and resolved by GetContentData over the real
// platform HTTP client (libcurl), and the version check against the service's answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "integration/demo_service_process.h"
#include "links/content_data.h"
#include "links/field_envelope.h"
#include "links/scheme_link.h"
#include "service/desktop_identity.h"
#include "service/http_client.h"
#include "tenant_profile.h"
#include "update/version_check.h"
#include "util/scrambled.h"
#include "util/text.h"

namespace {

using demo_test::DemoService;
using nlohmann::json;

// The key is sent in the identity headers, and the content test checks that x-desktop-key carries
// exactly this value.
constexpr char16_t kDeviceKey[] = u"demo-test-device-key";
constexpr char16_t kDeviceName[] = u"Demo Test PC";

// A client like the player's: every timeout is 5 s, the user agent comes from the tenant profile,
// and the portal address is this service's origin, so the service is treated as the portal and
// gets the identity headers.
std::unique_ptr<PlatformHttpClient> ClientFor(const std::string& origin) {
    HttpTransportOptions options;
    options.timeouts = {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(5),
                        std::chrono::seconds(5)};
    options.userAgent = UnscrambleToString(tenant::kUserAgent);
    HttpClientEnvironment environment;
    environment.identity = [] { return DesktopIdentityHeaders(kDeviceKey, kDeviceName); };
    const std::u16string portal = FromUtf8(origin);
    environment.portalAddress = [portal] { return portal; };
    return std::make_unique<PlatformHttpClient>(CreateHttpTransport(options), environment);
}

// The path part of an absolute address of the profile.
std::string PathOf(const std::string& address) {
    const auto slash = address.find('/', address.find("://") + 3);
    return slash == std::string::npos ? "/" : address.substr(slash);
}

std::map<std::string, std::string> ScrapeCourseLinks(PlatformHttpClient& client,
                                                     const std::string& origin) {
    const HttpResult page = client.GET(FromUtf8(origin + "/courses/demo"));
    EXPECT_TRUE(page.ok) << page.error;
    std::map<std::string, std::string> links;
    // Captures the kind and the href of each open button; a repeated kind keeps the last href,
    // since the map is keyed by kind.
    const std::regex open("class=\"button open\" data-kind=\"([a-z]+)\" href=\"([^\"]+)\"");
    for (std::sregex_iterator it(page.body.begin(), page.body.end(), open), end; it != end; ++it)
        links[(*it)[1]] = (*it)[2];
    return links;
}

// The log's lines as JSON once it has `count` of them.
std::vector<json> ReadLog(const std::string& path, std::size_t count) {
    std::vector<json> lines;
    // Blocks until the log holds `count` lines; each line must be one JSON object, since
    // json::parse throws otherwise.
    for (const auto& line : demo_test::WaitForLogLines(path, count))
        lines.push_back(json::parse(line));
    return lines;
}

class DemoLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs apart, and the old file is removed so line counts
        // include only this service's requests.
        logPath_ = (std::filesystem::temp_directory_path() /
                    ("demo-links-" + std::to_string(getpid()) + ".log"))
                       .string();
        std::filesystem::remove(logPath_);
        service_ = DemoService::Start({"--log", logPath_});
        ASSERT_TRUE(service_);
        client_ = ClientFor(service_->origin());
        // The build's script address names the demo's fixed port; ask this service instead.
        api_ = BuildContentApi();
        api_.videoScriptAddress =
            service_->origin() + PathOf(UnscrambleToString(tenant::kVideoScriptAddress));
    }
    void TearDown() override {
        if (service_) {
            // Stop returns the service's exit code; anything but 0 fails the test.
            EXPECT_EQ(service_->Stop(), 0);
        }
        std::filesystem::remove(logPath_);
    }

    // ParseSchemeArgs as the player runs it, on this test's client and API.
    bool Parse(const std::string& link, std::string& errorCode, SessionState& profile) {
        // Content lookups and the script fetch in SelectContent go through this test's client, so
        // every request reaches the service started in SetUp.
        SchemeLinkServices services;
        services.schemeName = FromUtf8(tenant::kSchemeName);
        services.linkKey = tenant::kLinkKey;
        services.getContentData = [this](std::u16string_view base, const std::string& id,
                                         const std::string& token, std::string* message) {
            return GetContentData(*client_, api_, base, id, token, message);
        };
        services.selectContent = [this](const ContentRecord& record, SessionState& target) {
            SelectContent(record, api_, target,
                          [this](std::u16string_view address) { return client_->GET(address); });
        };
        return ParseSchemeArgs(FromUtf8(link), errorCode, profile, services);
    }

    std::string logPath_;
    std::unique_ptr<DemoService> service_;
    std::unique_ptr<PlatformHttpClient> client_;
    ContentApi api_;
};

TEST_F(DemoLinksTest, EveryCourseItemOpensAsItsKind) {
    const auto links = ScrapeCourseLinks(*client_, service_->origin());
    // Eight links: the six kinds opened below plus the failing and the tampered one.
    ASSERT_EQ(links.size(), 8u);
    const std::string origin = service_->origin();
    const std::string watermark = "Demo Student · 0100 555 0142 · طالب تجريبي";

    struct Expected {
        std::string kind;
        std::string type;
        std::string address;
        std::string watermark;
        bool script;
    };
    const std::vector<Expected> opened = {
        {"video", "url_direct", origin + "/media/sample.webm", watermark, false},
        {"pdf", "pdf", origin + "/media/handout.pdf", watermark, false},
        {"lesson", "lesson", origin + "/lessons/intro.html", watermark, false},
        {"youtube", "url_direct",
         std::string(tenant::kYoutubeEmbedPrefix) +
             "aqz-KE-bpKQ?origin=" + ToUtf8(PercentEncode(FromUtf8(origin))),
         watermark, true},
        {"meeting", "url_direct", "https://zoom.us/j/5551234567?pwd=TavlinDemo", watermark, false},
        {"direct", "url_direct", "https://example.com/", "", false},
    };
    for (const auto& e : opened) {
        // A fresh profile per link keeps one item's fields from leaking into the next; only the
        // YouTube item is expected to carry a content script.
        SessionState profile;
        std::string errorCode;
        ASSERT_TRUE(Parse(links.at(e.kind), errorCode, profile)) << e.kind << ": " << errorCode;
        EXPECT_EQ(ToUtf8(profile.portalAddress), origin) << e.kind;
        EXPECT_EQ(ToUtf8(profile.contentType), e.type) << e.kind;
        EXPECT_EQ(ToUtf8(profile.contentAddress), e.address) << e.kind;
        EXPECT_EQ(ToUtf8(profile.watermarkText), e.watermark) << e.kind;
        if (e.script) {
            EXPECT_NE(ToUtf8(profile.contentScript).find("'data-tavlin-video-script','7'"),
                      std::string::npos);
        } else {
            EXPECT_TRUE(profile.contentScript.empty()) << e.kind;
        }
    }

    SessionState failing;
    std::string errorCode;
    // The service's refusal comes back as "server:" followed by its bilingual message.
    EXPECT_FALSE(Parse(links.at("failing"), errorCode, failing));
    EXPECT_EQ(errorCode,
              "server:This lesson was withdrawn by the teacher. / "
              "سحب المعلم هذا الدرس.");

    SessionState tampered;
    // The damaged link fails on its MAC check, so errorCode is replaced with the exception code
    // and no content request is made for it.
    EXPECT_FALSE(Parse(links.at("tampered"), errorCode, tampered));
    EXPECT_EQ(errorCode, "exception_" + std::string(kMacMismatchMessage));

    // What the player sent: one content request per resolved item (not for the direct address
    // nor the damaged link), each with the identity exactly once and the form body; one script.
    std::vector<json> puts;
    std::vector<json> scripts;
    // The course page, six content requests and one script.
    for (const auto& line : ReadLog(logPath_, 8)) {
        if (line["method"] == "PUT") puts.push_back(line);
        if (line["path"].get<std::string>().find("video-script") != std::string::npos)
            scripts.push_back(line);
    }
    // Six PUTs: video, pdf, lesson, youtube, meeting and the failing item; the direct address and
    // the tampered link send none.
    ASSERT_EQ(puts.size(), 6u);
    for (const auto& put : puts) {
        EXPECT_EQ(put["path"], UnscrambleToString(tenant::kContentApiPath));
        // Dividing by 100 gives the status class: the request whose body names the withdrawn item
        // must get 4xx, e.g. 410 / 100 = 4, and every other request 2xx.
        EXPECT_EQ(put["status"].get<int>() / 100,
                  put["body"].get<std::string>().find("withdrawn") != std::string::npos ? 4 : 2);
        const json& headers = put["headers"];
        // Each identity header must arrive exactly once; a header added both by the environment
        // and by the client would count twice here.
        for (const char* name : {"desktop-app", "x-desktop-key", "x-desktop-name", "x-dk-a1f9",
                                 "x-dn-93xz", "x-desktop-app", "x-tavlin-desktop"})
            EXPECT_EQ(headers.at(name).size(), 1u) << name;
        EXPECT_EQ(headers.at("x-desktop-key")[0], ToUtf8(kDeviceKey));
        EXPECT_EQ(headers.at("content-type")[0], "application/x-www-form-urlencoded");
        EXPECT_EQ(headers.at("user-agent")[0], UnscrambleToString(tenant::kUserAgent));
        // rfind with start 0 returning 0 means the body begins with the token piece, the student
        // token and the id piece, in that order.
        EXPECT_EQ(put["body"].get<std::string>().rfind(
                      UnscrambleToString(tenant::kContentBodyTokenPiece) + "demo-student-0142" +
                          UnscrambleToString(tenant::kContentBodyIdPiece),
                      0),
                  0u);
    }
    // Only the YouTube item fetches the video script.
    EXPECT_EQ(scripts.size(), 1u);
}

TEST_F(DemoLinksTest, GetContentDataReportsTheServiceMessage) {
    std::string message;
    // Unknown ids fail and fill the message with the service's text.
    const auto none = GetContentData(*client_, api_, FromUtf8(service_->origin()), "no-such-id",
                                     "demo-student-0142", &message);
    EXPECT_FALSE(none);
    EXPECT_EQ(message, "Content not found. / المحتوى غير موجود.");

    message.clear();
    EXPECT_FALSE(GetContentData(*client_, api_, FromUtf8(service_->origin()), "lesson-video",
                                "expired-token", &message));
    EXPECT_NE(message.find("Sign in to the portal again"), std::string::npos);

    // Values with form-special characters arrive intact (and are simply unknown here).
    message.clear();
    EXPECT_FALSE(GetContentData(*client_, api_, FromUtf8(service_->origin()), "a+b&c=d%e",
                                "demo-student-0142", &message));
    EXPECT_EQ(message, "Content not found. / المحتوى غير موجود.");
    int encoded = 0;
    // Three content requests were made; exactly one body holds the id with each of '+', '&', '='
    // and '%' percent-encoded.
    for (const auto& line : ReadLog(logPath_, 3))
        encoded += line.value("body", "").find("a%2Bb%26c%3Dd%25e") != std::string::npos;
    EXPECT_EQ(encoded, 1);
}

TEST(DemoVersionTest, VersionCheckFollowsTheServiceAnswer) {
    // The running version that each service answer is compared against.
    const double running = 4.17;
    const std::string answerFile =
        (std::filesystem::temp_directory_path() / ("demo-version-" + std::to_string(getpid())))
            .string();
    struct Case {
        std::vector<std::string> args;
        std::string answer;  // written to the answer file when not empty
        bool available;
        bool required;
        std::string link;
    };
    const std::vector<Case> cases = {
        {{}, "", false, false, ""},
        {{"--offer-update", "optional", "--update-link", "https://downloads.example/p.exe"},
         "",
         true,
         false,
         "https://downloads.example/p.exe"},
        // Without a link the service offers the build itself from its own HTTPS address.
        {{"--offer-update", "mandatory"},
         "",
         true,
         true,
         "https://127.0.0.1:*/updates/release.bin"},
        {{"--version-answer", answerFile},
         R"({"version":"5","is_required":"1","link":"https://x.example/s.exe"})",
         true,
         true,
         "https://x.example/s.exe"},
        {{"--version-answer", answerFile}, "<html>maintenance</html>", false, false, ""},
    };
    for (const auto& c : cases) {
        // Only cases with an answer text overwrite the file, truncating whatever the previous case
        // wrote.
        if (!c.answer.empty()) std::ofstream(answerFile, std::ios::trunc) << c.answer;
        // Each case starts its own service with its own arguments and stops it at the end of the
        // iteration.
        auto service = DemoService::Start(c.args);
        ASSERT_TRUE(service);
        auto client = ClientFor(service->origin());
        const VersionCheckResult result =
            CheckForUpdate(*client, running, FromUtf8(service->origin()));
        EXPECT_EQ(result.updateAvailable, c.available) << c.answer;
        EXPECT_EQ(result.isRequired, c.required) << c.answer;
        const std::string link = ToUtf8(result.link);
        if (const auto star = c.link.find('*'); star != std::string::npos) {
            EXPECT_TRUE(link.starts_with(c.link.substr(0, star)) &&
                        link.ends_with(c.link.substr(star + 1)) && link.size() > c.link.size())
                << link;
        } else {
            EXPECT_EQ(link, c.link) << c.answer;
        }
        // The service must exit with 0 before the next case starts its own.
        EXPECT_EQ(service->Stop(), 0);
    }
    std::filesystem::remove(answerFile);
}

}  // namespace
