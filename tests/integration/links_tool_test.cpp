// The support tool and the field envelope against independent and real components: envelopes
// made by the openssl command line, the built tavlin-tool program, and link resolution against
// a real HTTP server on loopback.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "links/field_envelope.h"
#include "tenant_profile.h"
#include "util/scrambled.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

// The exit code and standard output of one shell command; exitCode stays -1 when the command could
// not be run or did not exit normally.
struct Outcome {
    int exitCode = -1;
    std::string out;
};

// Wraps text in single quotes for the POSIX shell, so it reaches the command as exactly one
// argument whatever it contains.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // A quote cannot appear inside single quotes, so it closes the quote, adds an escaped
            // quote and reopens: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

Outcome RunShell(const std::string& command) {
    Outcome outcome;
    // popen runs the command through /bin/sh, which is why every argument passes through Quote
    // first.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, got);
    const int status = pclose(pipe);
    // pclose gives a wait status; a command killed by a signal reports -1, not a code.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

Outcome RunTool(const std::vector<std::string>& args) {
    std::string command = Quote(std::string(PELNOR_BIN_DIR) + "/tavlin-tool");
    for (const std::string& arg : args) command += " " + Quote(arg);
    // Standard error is thrown away, so `out` holds only what the tool prints on standard output,
    // the part the tests compare.
    return RunShell(command + " 2>/dev/null");
}

// Removes only trailing CR and LF, such as the line end after a printed link; leading text and
// spaces are kept.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// A folder of its own for one test, removed afterwards.
struct TempFolder {
    TempFolder() {
        std::random_device random;
        // A random number and the process id make the name unlikely to clash with parallel runs or
        // leftovers from earlier ones.
        path = fs::temp_directory_path() /
               ("pelnor-links-" + std::to_string(random()) + std::to_string(getpid()));
        fs::create_directories(path);
    }
    ~TempFolder() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned for use on a command line.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
    fs::path path;
};

// The raw link key of the build's tenant: it is given to openssl as hex and written into the test
// profiles so that they open the same links.
const std::string kKey = UnscrambleToString(tenant::kLinkKey);

// An envelope made only with the openssl command line (cipher, base64 and HMAC).
std::string OpensslEnvelope(const TempFolder& folder, const std::string& plain,
                            std::string* ivText = nullptr, std::string* valueText = nullptr) {
    // Sixteen random IV bytes; each random() result is truncated to one byte.
    std::string ivBytes(16, '\0');
    std::random_device random;
    for (char& c : ivBytes) c = static_cast<char>(random());
    const std::string keyHex = HexEncode(kKey);
    const std::string input = folder.Write("plain", plain);
    const std::string cipher = (folder.path / "cipher").string();
    const std::string iv =
        Trim(RunShell("openssl base64 -A -in " + Quote(folder.Write("iv", ivBytes))).out);
    // With -K and -iv, openssl uses the key and IV directly instead of deriving them from a
    // password; the ciphertext is then base64-encoded on a single line (-A) to form "value".
    const Outcome enc = RunShell("openssl enc -aes-256-cbc -K " + keyHex + " -iv " +
                                 HexEncode(ivBytes) + " -in " + Quote(input) + " -out " +
                                 Quote(cipher) + " && openssl base64 -A -in " + Quote(cipher));
    const std::string value = Trim(enc.out);
    // The HMAC-SHA256 covers the base64 texts of iv and value joined together, not the raw bytes;
    // printf '%s' adds no newline and interprets no escapes.
    const std::string macLine =
        RunShell("printf '%s' " + Quote(iv + value) +
                 " | openssl dgst -sha256 -mac HMAC -macopt hexkey:" + keyHex)
            .out;
    // The hex digest is the last space-separated word of the openssl dgst line.
    const std::string mac = Trim(macLine.substr(macLine.rfind(' ') + 1));
    if (ivText) *ivText = iv;
    if (valueText) *valueText = value;
    const std::string json =
        "{\"iv\":\"" + iv + "\",\"value\":\"" + value + "\",\"mac\":\"" + mac + "\"}";
    // The envelope is the JSON object with iv, value and mac, base64-encoded as a whole.
    return Trim(RunShell("printf '%s' " + Quote(json) + " | openssl base64 -A").out);
}

bool HaveOpenssl() {
    return RunShell("command -v openssl >/dev/null").exitCode == 0;
}

}  // namespace

TEST(LinksIndependent, OpensslEnvelopesOpenAndTamperingIsCaught) {
    // Skipped rather than failed where the openssl command is not on PATH.
    if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is missing";
    TempFolder folder;
    // The plaintext holds a two-byte UTF-8 character and the characters + / = : that base64 and
    // the link format use, to show they survive unchanged.
    const std::string plain = "tok\xc3\xa4n +/=: end";
    std::string ivText, valueText;
    const std::string envelope = OpensslEnvelope(folder, plain, &ivText, &valueText);
    EXPECT_EQ(OpenFieldEnvelope(envelope, kKey), plain);

    // Change one character of "value" and keep the "mac".
    std::string json = Base64Decode(envelope);
    const std::size_t at = json.find(valueText);
    ASSERT_NE(at, std::string::npos);
    // Flipping the first character of the base64 value between A and B keeps it valid base64 but
    // changes the ciphertext, while the mac stays the old one.
    json[at] = json[at] == 'A' ? 'B' : 'A';
    try {
        OpenFieldEnvelope(Base64Encode(json), kKey);
        ADD_FAILURE() << "tampered envelope opened";
    } catch (const std::exception& e) {
        // The open must throw, and the message must be exactly the MAC mismatch text.
        EXPECT_EQ(std::string(e.what()), kMacMismatchMessage);
    }

    // A whole link of openssl envelopes opens with the tool; tampering gives its code.
    const std::string link = "pelnor:" + envelope + ":" + OpensslEnvelope(folder, "17") + ":" +
                             OpensslEnvelope(folder, "https://tenant.example/");
    const Outcome opened = RunTool({"link", "open", link});
    EXPECT_EQ(opened.exitCode, 0);
    EXPECT_EQ(opened.out, "token=" + plain + "\nid=17\ndomain=https://tenant.example/\n");
    // The later parts "a" and "b" are not envelopes, yet the expected output is the first field's
    // MAC error and not a parse error from them.
    const Outcome tampered = RunTool({"link", "open", "pelnor:" + Base64Encode(json) + ":a:b"});
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_EQ(tampered.out, "exception_" + std::string(kMacMismatchMessage) + "\n");
}

TEST(LinksTool, MadeLinksOpenToTheSameFields) {
    // The id contains ':', the link's own separator, and the domain a non-ASCII host with a port;
    // all three must still come back byte for byte.
    const std::string token = "t\xc3\xb6k\xd8\xb1 +/=:x y";
    const std::string id = "a:b c+d/e=f";
    const std::string domain = "https://\xd8\xaa.example:8443/";
    // Unsigned links open only for a tenant whose profile accepts them.
    TempFolder folder;
    // This profile differs from the build's only in accepting unsigned links: it has the same
    // scheme and the same key.
    const std::string acceptsUnsigned =
        folder.Write("unsigned.json", R"({"scheme_name": "pelnor", "accept_unsigned_links": true,
            "scrambled": {"link_key": ")" +
                                          kKey + R"("}})");
    // Each link is made once signed and once with --no-mac.
    for (const bool mac : {true, false}) {
        std::vector<std::string> args = {"link", "make", "--token",  token,
                                         "--id", id,     "--domain", domain};
        if (!mac) args.push_back("--no-mac");
        const Outcome made = RunTool(args);
        ASSERT_EQ(made.exitCode, 0);
        const std::string link = Trim(made.out);
        ASSERT_TRUE(link.starts_with("pelnor:"));
        std::string blanks = link, escaped;
        // `blanks` turns every '+' into a space, as form or URL decoding does on the way;
        // `escaped` percent-encodes each '+' as %2B. All three forms must open to the same fields.
        for (char& c : blanks) c = c == '+' ? ' ' : c;
        for (char c : link) escaped += c == '+' ? std::string("%2B") : std::string(1, c);
        for (const std::string& variant : {link, blanks, escaped}) {
            const Outcome opened =
                mac ? RunTool({"link", "open", variant})
                    : RunTool({"--tenant", acceptsUnsigned, "link", "open", variant});
            EXPECT_EQ(opened.exitCode, 0);
            EXPECT_EQ(opened.out, "token=" + token + "\nid=" + id + "\ndomain=" + domain + "\n");
        }
        if (!mac) {
            // The build's own profile refuses an unsigned link and reports a MAC mismatch.
            const Outcome refused = RunTool({"link", "open", link});
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_EQ(refused.out, "exception_" + std::string(kMacMismatchMessage) + "\n");
        }
    }
}

// Decrypted fields are printed one a line; control characters inside a field are escaped so
// that a field cannot forge a line (or a terminal command) of its own.
TEST(LinksTool, ControlCharactersInFieldsCannotForgeLines) {
    // The token holds a newline followed by a fake "id=" line, CR, an escape sequence, a
    // backslash, the two-byte UTF-8 C1 control U+009B, DEL and a tab, then an ordinary two-byte
    // character.
    const std::string token = "t\nid=forged\r\x1b[2J\\\xc2\x9b\x7f\t\xd8\xb1";
    const Outcome made = RunTool({"link", "make", "--token", token, "--id", "7", "--domain", "d"});
    ASSERT_EQ(made.exitCode, 0);
    const Outcome opened = RunTool({"link", "open", Trim(made.out)});
    EXPECT_EQ(opened.exitCode, 0);
    EXPECT_EQ(opened.out,
              "token=t\\nid=forged\\r\\x1b[2J\\\\\\u009b\\x7f\\t\xd8\xb1\nid=7\ndomain=d\n");
}

TEST(LinksTool, ErrorsAndUsage) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // checked when not empty
    };
    // Exit code 1 means the input was read but failed, with a reason line; 2 means a usage error.
    // "pelnor:" has 0 parts and "pelnor:a:b" has 2, where 3 are needed; "pelnor:a::c" has three
    // and fails when the first part is parsed.
    const Case cases[] = {
        {{"link", "open", "pelnor:"}, 1, "split_failed_parts_0\n"},
        {{"link", "open", "pelnor:a:b"}, 1, "split_failed_parts_2\n"},
        {{"link", "open", "pelnor:a::c"}, 1, "exception_Failed to parse AES envelope JSON\n"},
        {{"link", "resolve", "pelnor:"}, 1, "split_failed_parts_0\n"},
        {{"diag", "read", "not a code"}, 1, ""},
        {{}, 2, ""},
        {{"link"}, 2, ""},
        {{"link", "frobnicate"}, 2, ""},
        {{"link", "open"}, 2, ""},
        {{"link", "open", "a", "b"}, 2, ""},
        {{"link", "make", "--token", "t", "--id", "i"}, 2, ""},
        {{"link", "make", "--token", "t", "--id", "i", "--domain"}, 2, ""},
        {{"link", "make", "--token", "t", "--token", "u", "--id", "i", "--domain", "d"}, 2, ""},
        {{"diag", "make"}, 2, ""},
        {{"--tenant"}, 2, ""},
        {{"--tenant", "/nonexistent/tenant.json", "link", "open", "x"}, 1, ""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunTool(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(outcome.exitCode, c.exitCode) << shown;
        // Only cases with an expected text compare the output; the others check the exit code
        // alone.
        if (!c.out.empty()) {
            EXPECT_EQ(outcome.out, c.out) << shown;
        }
    }
}

TEST(LinksTool, DiagnosticCodesRoundTrip) {
    // The reason includes '|' and a non-ASCII character, to show both survive making and reading
    // the code.
    const Outcome made = RunTool({"diag", "make", "exception_a|b \xc3\xa4"});
    ASSERT_EQ(made.exitCode, 0);
    const Outcome read = RunTool({"diag", "read", Trim(made.out)});
    ASSERT_EQ(read.exitCode, 0);
    const std::vector<std::u16string> lines = SplitWide(FromUtf8(read.out), u'\n');
    // Reading prints three lines. Only the starts of the first two are checked; the reason line
    // must come back exactly.
    ASSERT_EQ(lines.size(), 3u) << read.out;
    EXPECT_TRUE(lines[0].starts_with(u"ts=1"));
    EXPECT_TRUE(lines[1].starts_with(u"mk="));
    EXPECT_EQ(ToUtf8(lines[2]), "reason=exception_a|b \xc3\xa4");
}

TEST(LinksTool, UsesATenantProfileFile) {
    TempFolder folder;
    // A second tenant with its own scheme and link key; `broken` has a scheme but no scrambled
    // link_key.
    const std::string other =
        folder.Write("acme.json",
                     R"({"scheme_name": "acme", "portal_address": "https://acme.example",
            "scrambled": {"link_key": "0123456789abcdef0123456789ABCDEF"}})");
    const std::string broken = folder.Write("broken.json", R"({"scheme_name": "acme"})");

    const Outcome made = RunTool({"--tenant", other, "link", "make", "--token", "t", "--id", "7",
                                  "--domain", "acme.example"});
    ASSERT_EQ(made.exitCode, 0);
    const std::string link = Trim(made.out);
    EXPECT_TRUE(link.starts_with("acme:"));
    // --tenant is accepted after the command's arguments too, not only before them.
    EXPECT_EQ(RunTool({"link", "open", link, "--tenant", other}).out,
              "token=t\nid=7\ndomain=acme.example\n");
    // The build's key cannot open a link made with another tenant's key, so the tool reports an
    // exception_ reason.
    const Outcome withBuildKey = RunTool({"link", "open", link});
    EXPECT_EQ(withBuildKey.exitCode, 1);
    EXPECT_TRUE(withBuildKey.out.starts_with("exception_")) << withBuildKey.out;
    // A profile with no link key makes the tool fail with 1, not fall back to the build key.
    EXPECT_EQ(RunTool({"--tenant", broken, "link", "open", link}).exitCode, 1);
}

TEST(LinksTool, ResolvesAgainstARealServer) {
    httplib::Server server;
    std::mutex lock;
    std::vector<httplib::Request> seen;
    // Each content request is stored under the mutex, because the handler runs on the server's
    // threads while the test thread reads `seen` later.
    server.Put("/api/desktop/content", [&](const httplib::Request& request,
                                           httplib::Response& response) {
        {
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back(request);
        }
        // The reply is chosen by the content_link_id in the form body: "missing" gets a 404 with a
        // message, "yt" a video with a script id, and anything else a pdf.
        if (request.body.find("content_link_id=missing") != std::string::npos) {
            response.status = 404;
            response.set_content(R"({"message":"Content not found \u0645"})", "application/json");
        } else if (request.body.find("content_link_id=yt") != std::string::npos) {
            response.set_content(
                R"({"data":{"type":"video","youtube_link":"https://youtu.be/AbC?t=1","script_id":3,"water_mark":"W"}})",
                "application/json");
        } else {
            response.set_content(
                R"({"data":{"type":"pdf","url":"https://cdn.example/a.pdf","water_mark":"Student 7"}})",
                "application/json");
        }
    });
    // Serves the script for script_id 3; the profile below points the tool's script address at
    // this server.
    server.Get("/api/desktop/video-script/3",
               [](const httplib::Request&, httplib::Response& response) {
                   response.set_content("console.log('script');", "text/javascript");
               });
    // Binding to any free loopback port before listening on a thread means the port is known
    // before any request is made.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    // The build's API with this server's script address.
    TempFolder folder;
    // Same scheme and key as the build, so links made without --tenant open, but the video script
    // address is this server's.
    const std::string profile =
        folder.Write("local.json", R"({"scheme_name": "pelnor", "scrambled": {"link_key": ")" +
                                       kKey + R"(", "video_script_address": ")" + base +
                                       R"(/api/desktop/video-script/"}})");
    // The link is made with the build profile and a domain ending in "/", then resolved with the
    // local profile; each call sends one content request.
    const auto resolve = [&](const std::string& token, const std::string& id) {
        const std::string link = Trim(
            RunTool({"link", "make", "--token", token, "--id", id, "--domain", base + "/"}).out);
        return RunTool({"--tenant", profile, "link", "resolve", link});
    };

    // '+', '&', '=' and '%' all need form encoding; the server must still receive them exactly.
    const Outcome pdf = resolve("tok+en&=%", "42");
    EXPECT_EQ(pdf.exitCode, 0);
    EXPECT_EQ(pdf.out,
              "contentType=pdf\ncontentAddress=https://cdn.example/a.pdf\n"
              "watermarkText=Student 7\nportalAddress=" +
                  base + "\ncontentScript=0\n");

    const Outcome youTube = resolve("tok", "yt");
    EXPECT_EQ(youTube.exitCode, 0);
    // The short video link becomes an embed address with the percent-encoded origin, and its t=1
    // parameter is not kept; 22 matches the byte length of the script the server returns, while
    // the pdf, which has no script, shows 0.
    EXPECT_EQ(youTube.out,
              "contentType=url_direct\ncontentAddress=https://www.youtube.com/embed/AbC?origin=" +
                  ToUtf8(PercentEncode(FromUtf8(base))) +
                  "\nwatermarkText=W\nportalAddress=" + base + "\ncontentScript=22\n");

    const Outcome missing = resolve("tok", "missing");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "server:Content not found \xd9\x85\n");

    // The server is stopped and its thread joined before `seen` is read, so no handler is still
    // running.
    server.stop();
    thread.join();
    std::lock_guard<std::mutex> guard(lock);
    // Three content requests in all: pdf, yt and missing. The script fetch goes to another handler
    // and is not counted.
    ASSERT_EQ(seen.size(), 3u);
    // The values arrive form-encoded and intact, with the desktop identity.
    EXPECT_EQ(seen[0].body, "token=tok%2Ben%26%3D%25&content_link_id=42");
    EXPECT_EQ(seen[0].get_param_value("token"), "tok+en&=%");
    EXPECT_EQ(seen[0].get_header_value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(seen[0].get_header_value("x-desktop-key").empty());
}
