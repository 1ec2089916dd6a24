// Content resolution through the platform client over a fake transport, and the content
// selection into the profile.

#include "links/content_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Answers every request with the next canned result and keeps what was sent.
class FakeTransport : public HttpTransport {
public:
    // The answers are handed out in order, one per Send call.
    explicit FakeTransport(std::vector<HttpResult> answers) : answers_(std::move(answers)) {}
    HttpResult Send(const HttpTransportRequest& request) override {
        // The request is recorded before an answer is chosen, so a request that meets an exhausted
        // list is still counted.
        sent.push_back(request);
        // Once the canned list is used up, it returns a transport-style failure with status 0
        // instead of reading out of range.
        if (next_ >= answers_.size()) return {0, "", false, "Send failed: 7"};
        return answers_[next_++];
    }
    std::vector<HttpTransportRequest> sent;

private:
    std::vector<HttpResult> answers_;
    std::size_t next_ = 0;
};

// Gives the client ownership of the fake transport while keeping a raw pointer for checking what
// was sent. The pointer is valid only while client lives.
struct Fixture {
    explicit Fixture(std::vector<HttpResult> answers) {
        auto fake = std::make_unique<FakeTransport>(std::move(answers));
        // Taken before the unique_ptr is moved into the client, after which fake holds nothing.
        transport = fake.get();
        HttpClientEnvironment environment;
        // These identity headers supply the x-desktop-key header that SendsAFormEncodedPut checks
        // for.
        environment.identity = [] { return DesktopIdentityHeaders(u"device-key", u"device-name"); };
        environment.portalAddress = [] { return std::u16string(u"http://127.0.0.1:47210"); };
        client = std::make_unique<PlatformHttpClient>(std::move(fake), environment);
    }
    // Id and token are fixed, so the cases vary only the base address, the answer and whether a
    // message is wanted.
    std::optional<ContentRecord> Get(std::u16string_view base, std::string* message) {
        return GetContentData(*client, BuildContentApi(), base, "link-id", "tok", message);
    }
    FakeTransport* transport = nullptr;
    std::unique_ptr<PlatformHttpClient> client;
};

// The ok flag follows the status class. For example, 302 gives false, which the failure cases rely
// on.
HttpResult Answer(std::uint32_t status, std::string body) {
    return {status, std::move(body), status >= 200 && status < 300, ""};
}

// The first matching header wins. "(absent)" makes a missing header show up distinctly from an
// empty value in a failed expectation.
std::string HeaderValue(const HttpTransportRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (key == name) return value;
    }
    return "(absent)";
}

}  // namespace

TEST(GetContentData, SendsAFormEncodedPut) {
    // Letters, digits and "-", "." , "_", "~" pass unchanged.
    EXPECT_EQ(FormEncodeValue("AZaz09-._~"), "AZaz09-._~");
    // Escapes use upper-case hex, unlike EncodeOrigin. A blank becomes %20 rather than "+", and
    // each UTF-8 byte of "ä" is escaped on its own.
    EXPECT_EQ(FormEncodeValue("a+b&c=d%e f/\xc3\xa4"), "a%2Bb%26c%3Dd%25e%20f%2F%C3%A4");

    Fixture f({Answer(200, "{}")});
    const ContentApi api = BuildContentApi();
    ASSERT_TRUE(
        GetContentData(*f.client, api, u"http://127.0.0.1:47210//", "id+1=2", "t&k", nullptr));
    ASSERT_EQ(f.transport->sent.size(), 1u);
    const HttpTransportRequest& sent = f.transport->sent[0];
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.host, "127.0.0.1");
    EXPECT_EQ(sent.port, 47210);
    EXPECT_EQ(sent.pathAndQuery, api.path);
    // Order is token piece, escaped token, id piece, escaped id; for example, "t&k" is sent as
    // "t%26k".
    EXPECT_EQ(sent.body, api.tokenPiece + "t%26k" + api.idPiece + "id%2B1%3D2");
    EXPECT_EQ(HeaderValue(sent, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(HeaderValue(sent, "x-desktop-key"), "device-key");
}

TEST(GetContentData, ReadsSuccessBodies) {
    const ContentApi api = BuildContentApi();
    // Sets every member, including a negative script number and a watermark with UTF-8 bytes,
    // which must come back unchanged.
    const std::string full = "{\"" + api.memberType + "\":\"pdf\",\"" + api.memberAddress +
                             "\":\"https://cdn.example/a.pdf\",\"" + api.memberVideoLink +
                             "\":\"v\",\"" + api.memberWatermark + "\":\"W \xc3\xa4\",\"" +
                             api.memberScriptNumber + "\":-5}";
    const std::string typeOnly = "{\"" + api.memberType + "\":\"zoom\"}";
    struct Case {
        std::string body;
        bool present;
        std::string type, address, watermark;
        std::int32_t script;
    };
    // An absent or null member gives type "video", an empty address and watermark, and script 1. A
    // "data" object is read in place of the document. 7.9 is truncated to 7, and a non-object
    // document such as [1,2] yields the defaults. A member of the wrong type, a script number out
    // of int32 range such as 1e300, or a body that is no JSON refuses the record.
    const Case cases[] = {
        {"{}", true, "video", "", "", 1},
        {full, true, "pdf", "https://cdn.example/a.pdf", "W \xc3\xa4", -5},
        {"{\"" + api.memberData + "\":" + full + "}", true, "pdf", "https://cdn.example/a.pdf",
         "W \xc3\xa4", -5},
        // A data member that is no object: the fields are read from the document itself.
        {"{\"" + api.memberData + "\":[1]," + typeOnly.substr(1), true, "zoom", "", "", 1},
        {"{\"" + api.memberType + "\":null,\"" + api.memberScriptNumber + "\":null}", true, "video",
         "", "", 1},
        {"{\"" + api.memberScriptNumber + "\":7.9}", true, "video", "", "", 7},
        {"[1,2]", true, "video", "", "", 1},
        {"{\"" + api.memberType + "\":5}", false, "", "", "", 0},
        {"{\"" + api.memberScriptNumber + "\":\"3\"}", false, "", "", "", 0},
        {"{\"" + api.memberScriptNumber + "\":1e300}", false, "", "", "", 0},
        {"<html>ok</html>", false, "", "", "", 0},
        {"", false, "", "", "", 0},
    };
    for (const Case& c : cases) {
        Fixture f({Answer(200, c.body)});
        std::string message;
        const std::optional<ContentRecord> record = f.Get(u"http://127.0.0.1:47210", &message);
        ASSERT_EQ(record.has_value(), c.present) << c.body;
        // A 200 answer never produces a message, even when its body is refused.
        EXPECT_EQ(message, "") << c.body;
        if (!record) continue;
        EXPECT_EQ(record->type, c.type) << c.body;
        EXPECT_EQ(record->address, c.address) << c.body;
        EXPECT_EQ(record->watermark, c.watermark) << c.body;
        EXPECT_EQ(record->scriptNumber, c.script) << c.body;
    }
}

TEST(GetContentData, TitleIsOptionalAndNeverFailsTheRecord) {
    const ContentApi api = BuildContentApi();
    // Parses bodies directly with ParseContentRecord, with no transport involved.
    const struct {
        std::string body, title;
    } cases[] = {
        {"{\"" + api.memberData + "\":{\"" + api.memberTitle + "\":\"Lesson 2 \xc3\xa4\"}}",
         "Lesson 2 \xc3\xa4"},
        {"{\"" + api.memberTitle + "\":null}", ""},
        {"{\"" + api.memberTitle + "\":42}", ""},  // not a string: ignored
        {"{}", ""},
    };
    for (const auto& c : cases) {
        const std::optional<ContentRecord> record = ParseContentRecord(api, c.body);
        ASSERT_TRUE(record) << c.body;
        EXPECT_EQ(record->title, c.title) << c.body;
    }
    SessionState profile;
    ContentRecord record;
    record.title = "Lesson 2";
    // The record has no video link, so no script should be fetched; the callback's empty result is
    // never needed.
    SelectContent(record, api, profile, [](std::u16string_view) { return HttpResult{}; });
    // The UTF-8 title is widened into the profile's UTF-16 field.
    EXPECT_EQ(profile.contentTitle, u"Lesson 2");
}

TEST(GetContentData, FailuresCarryTheServerMessageOrTheClientError) {
    struct Case {
        const char* name;
        std::u16string base;
        HttpResult answer;
        std::string message;
    };
    // A string "message" member of an error body is the message. HTML, a non-string message or a
    // message under 5000 open brackets gives none. A transport error's text passes through. Plain
    // http to the tenant host is refused with "HTTPS required". A body above kMaxResponseBodyBytes
    // fails with kBodyTooLargeError even under status 200.
    const Case cases[] = {
        {"404 with message", u"http://127.0.0.1:47210",
         Answer(404, "{\"message\":\"Link expired\"}"), "Link expired"},
        {"403 with UTF-8 message", u"127.0.0.1:47210/",  // gets https:// in front
         Answer(403, "{\"message\":\"\xd8\xb1\xd8\xa7\"}"), "\xd8\xb1\xd8\xa7"},
        {"404 with HTML", u"http://127.0.0.1:47210", Answer(404, "<html>404</html>"), ""},
        {"500 with a numeric message", u"http://127.0.0.1:47210", Answer(500, "{\"message\":5}"),
         ""},
        {"302 is a failure", u"http://127.0.0.1:47210", Answer(302, ""), ""},
        {"transport failure",
         u"http://127.0.0.1:47210",
         {0, "", false, "Receive failed: 28"},
         "Receive failed: 28"},
        {"plain http elsewhere", u"http://tenant.example", Answer(200, "{}"), "HTTPS required"},
        {"message nested too deeply", u"http://127.0.0.1:47210",
         Answer(400, std::string(5000, '[') + "{\"message\":\"x\"}"), ""},
        {"answer above the body cap", u"http://127.0.0.1:47210",
         Answer(200, std::string(kMaxResponseBodyBytes + 1, ' ')), std::string(kBodyTooLargeError)},
    };
    for (const Case& c : cases) {
        Fixture f({c.answer});
        std::string message;
        EXPECT_FALSE(f.Get(c.base, &message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        // The fake held one answer, so this second request meets the exhausted list and always
        // fails. It checks only that a null message pointer is accepted.
        EXPECT_FALSE(f.Get(c.base, nullptr)) << c.name;  // no message wanted: no crash
    }
    // The refused plain-http request never reached the network.
    Fixture refused({});
    std::string message;
    refused.Get(u"http://tenant.example", &message);
    EXPECT_TRUE(refused.transport->sent.empty());
}

// A huge message is cut at a character boundary to what a box can show; a short one is kept.
TEST(GetContentData, LongServerMessagesAreCut) {
    // Each step adds "a" and a two-byte letter, so a cut at an arbitrary byte may land inside a
    // letter.
    const std::string arabic = "\xd8\xb1";  // two bytes a letter
    std::string longText;
    while (longText.size() < 3 * kServerMessageLimit) longText += "a" + arabic;
    Fixture f({Answer(403, "{\"message\":\"" + longText + "\"}")});
    std::string message;
    EXPECT_FALSE(f.Get(u"http://127.0.0.1:47210", &message));
    // The cut text, ellipsis included, fits the limit. It loses fewer than 8 bytes to the ellipsis
    // and to backing off a partial letter.
    EXPECT_LE(message.size(), kServerMessageLimit);
    EXPECT_GT(message.size(), kServerMessageLimit - 8);
    // The ellipsis is the three UTF-8 bytes E2 80 A6.
    EXPECT_TRUE(message.ends_with("\xE2\x80\xA6"));
    // Without the ellipsis, the rest must be an exact prefix of the server's text.
    const std::string kept = message.substr(0, message.size() - 3);
    EXPECT_EQ(longText.substr(0, kept.size()), kept);
    // A kept text ending in 0xd8 would hold the first byte of a letter without its second.
    EXPECT_NE(static_cast<unsigned char>(kept.back()), 0xd8);  // no half letter
    // A message within the limit is returned unchanged, with no ellipsis added.
    EXPECT_EQ(CutServerMessage("short " + arabic), "short " + arabic);
}

TEST(SelectContent, FillsTheContentFields) {
    const ContentApi api = BuildContentApi();
    struct Case {
        const char* name;
        ContentRecord record;
        std::u16string type, address;
        bool fetches;
    };
    // Records are type, address, video link, watermark and script number. Empty, "pdf" and
    // "zoom_url" types become url_direct, but "Video" is kept, so type names are compared with
    // case. A Zoom address is left as is. A YouTube video link replaces the address with its embed
    // form and triggers one script fetch.
    const Case cases[] = {
        {"empty record", ContentRecord{}, u"url_direct", u"", false},
        {"pdf on a Zoom address",
         {"pdf", "https://us02web.zoom.us/j/1", "", "", 1},
         u"url_direct",
         u"https://us02web.zoom.us/j/1",
         false},
        {"capital Video is not direct",
         {"Video", "https://cdn.example/v", "", "", 1},
         u"Video",
         u"https://cdn.example/v",
         false},
        {"zoom_url",
         {"zoom_url", "https://meet.example/", "", "", 1},
         u"url_direct",
         u"https://meet.example/",
         false},
        {"YouTube short link in capitals",
         {"pdf", "https://ignored.example", "HTTPS://YOUTU.BE/AbC", "w", -5},
         u"url_direct",
         u"https://www.youtube.com/embed/AbC?origin=https%3a%2f%2ftenant.example",
         true},
    };
    for (const Case& c : cases) {
        SessionState profile;
        // The origin parameter of the embed address is built from this portal address.
        profile.portalAddress = u"https://tenant.example";
        std::vector<std::u16string> fetched;
        SelectContent(c.record, api, profile, [&](std::u16string_view address) {
            fetched.emplace_back(address);
            // The script holds a UTF-8 "ä", which must arrive in the profile as the UTF-16 unit
            // U+00E4.
            return Answer(200, "window.x = '\xc3\xa4';");
        });
        EXPECT_EQ(profile.contentType, c.type) << c.name;
        EXPECT_EQ(profile.contentAddress, c.address) << c.name;
        // Widening byte by byte equals a UTF-8 conversion here because every watermark in the
        // cases is ASCII.
        EXPECT_EQ(profile.watermarkText,
                  std::u16string(c.record.watermark.begin(), c.record.watermark.end()))
            << c.name;
        ASSERT_EQ(fetched.size(), c.fetches ? 1u : 0u) << c.name;
        if (c.fetches) {
            // The fetch address comes from the script number and ends in it as a path segment,
            // minus sign included.
            EXPECT_EQ(fetched[0], VideoScriptAddress(api, -5));
            EXPECT_TRUE(fetched[0].ends_with(u"/-5"));
            EXPECT_EQ(profile.contentScript, u"window.x = '\u00e4';");
        }
    }
    // A failed script fetch leaves the script as it was; the content still opens.
    SessionState profile;
    profile.contentScript = u"before";
    // Type "video" still ends as url_direct because the YouTube video link decides the content.
    SelectContent({"video", "", "https://youtube.com/watch?v=Q", "", 1}, api, profile,
                  [](std::u16string_view) { return Answer(404, "nope"); });
    EXPECT_EQ(profile.contentScript, u"before");
    EXPECT_EQ(profile.contentType, u"url_direct");
}
