#include "update/version_check.h"

#include <gtest/gtest.h>

#include "base/startup_rules.h"
#include "service/http_client.h"
#include "tenant_profile.h"
#include "util/scrambled.h"
#include "util/text.h"

namespace {

const double kRunning = ParseRunningVersion(u"4.17.0");

TEST(ReadVersionAnswer, DecidesByTheVersionRules) {
    struct Case {
        std::string body;
        bool available;
        bool required;
        std::u16string link;
    };
    const Case cases[] = {
        {R"({"version":"4.18"})", true, false, u""},
        {R"({"version":4.17})", false, false, u""},
        {R"({"version":"4.17.9"})", false, false, u""},
        {R"({"version":"4.9"})", true, false, u""},  // decimals: 4.9 > 4.17
        {R"({"version":4.2,"is_required":1})", true, true, u""},
        {R"({"version":5,"is_required":"1","link":"https://f.example/s.exe"})", true, true,
         u"https://f.example/s.exe"},
        {R"({"version":5,"is_required":true})", true, false, u""},
        {R"({"version":5,"is_required":1.7})", true, true, u""},
        {R"({"version":5,"is_required":-1.5})", true, false, u""},
        {R"({"version":5,"is_required":"1 "})", true, false, u""},
        {R"({"version":5,"is_required":4294967297})", true, false, u""},
        {R"({"version":5,"is_required":null,"link":7})", true, false, u""},
        {R"({"version":"  5.0beta","link":"https://f.example/\u0645.exe"})", true, false,
         u"https://f.example/\u0645.exe"},
        {R"({"version":"new"})", false, false, u""},
        {R"({"version":true})", false, false, u""},
        {R"({"version":"1e999"})", false, false, u""},
        {R"({"link":"https://f.example/"})", false, false, u""},
        {R"([{"version":9}])", false, false, u""},
        {"<html><body>Service error</body></html>", false, false, u""},
        {"", false, false, u""},
        {R"({"version":9,)", false, false, u""},
    };
    for (const Case& c : cases) {
        const VersionCheckResult result = ReadVersionAnswer(c.body, kRunning);
        EXPECT_EQ(result.updateAvailable, c.available) << c.body;
        EXPECT_EQ(result.isRequired, c.required) << c.body;
        EXPECT_EQ(result.link, c.link) << c.body;
    }
}

TEST(VersionCheckAddress, BaseAndPathOrTheBuildDefault) {
    const std::u16string path = FromUtf8(UnscrambleToString(tenant::kVersionPath));
    EXPECT_EQ(VersionCheckAddress(u""),
              FromUtf8(UnscrambleToString(tenant::kVersionDefaultAddress)));
    EXPECT_EQ(VersionCheckAddress(u"//"), VersionCheckAddress(u""));
    EXPECT_EQ(VersionCheckAddress(u"school.example/"), u"https://school.example" + path);
    EXPECT_EQ(VersionCheckAddress(u"http://127.0.0.1:9"), u"http://127.0.0.1:9" + path);
}

// Only a 2xx answer is read; refusals and failures count as no update.
TEST(CheckForUpdate, ReadsOnlySuccessfulAnswers) {
    class Fixed : public HttpTransport {
    public:
        Fixed(std::uint32_t status, std::string body) : status_(status), body_(std::move(body)) {}
        HttpResult Send(const HttpTransportRequest& request) override {
            lastPath = request.pathAndQuery;
            HttpResult result;
            result.status = status_;
            result.body = body_;
            return result;
        }
        std::string lastPath;

    private:
        std::uint32_t status_;
        std::string body_;
    };
    const std::string newer = R"({"version":"9","link":"https://f.example/x"})";
    HttpClientEnvironment environment;
    environment.identity = [] { return DesktopIdentityHeaders(u"K", u"N"); };

    auto ok = std::make_unique<Fixed>(200, newer);
    Fixed* okRaw = ok.get();
    PlatformHttpClient client(std::move(ok), environment);
    const VersionCheckResult result = CheckForUpdate(client, kRunning, u"https://localhost:1/");
    EXPECT_TRUE(result.updateAvailable);
    EXPECT_EQ(result.link, u"https://f.example/x");
    EXPECT_EQ(okRaw->lastPath, UnscrambleToString(tenant::kVersionPath));

    for (std::uint32_t status : {302u, 404u, 500u}) {
        PlatformHttpClient failing(std::make_unique<Fixed>(status, newer), environment);
        EXPECT_FALSE(CheckForUpdate(failing, kRunning, u"https://localhost:1").updateAvailable);
    }
    PlatformHttpClient noIdentity(std::make_unique<Fixed>(200, newer), HttpClientEnvironment{});
    EXPECT_FALSE(CheckForUpdate(noIdentity, kRunning, u"https://localhost:1").updateAvailable);
}

}  // namespace
