// The player's own link parser (application profile, build key, shared client on the real
// transport) against a real HTTP server on loopback.

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "app/process_wiring.h"
#include "base/session_state.h"
#include "links/link_maker.h"
#include "links/scheme_link.h"
#include "tenant_profile.h"
#include "util/scrambled.h"
#include "util/text.h"

// The handler stands in for the portal. A request without an x-desktop-key header gets 403, a
// content_link_id of "gone" gets 410 with a message, and anything else gets a pdf answer. The
// first parse below succeeds, so the parser must send a non-empty x-desktop-key.
TEST(ProcessSchemeLink, ParsesIntoTheApplicationProfile) {
    httplib::Server server;
    server.Put("/api/desktop/content", [](const httplib::Request& request,
                                          httplib::Response& response) {
        if (request.get_header_value("x-desktop-key").empty()) {
            response.status = 403;
            response.set_content(R"({"message":"no identity"})", "application/json");
        } else if (request.get_param_value("content_link_id") == "gone") {
            response.status = 410;
            response.set_content(R"({"message":"This lesson was removed"})", "application/json");
        } else {
            response.set_content(
                R"({"type":"pdf","url":"https://cdn.example/a.pdf","water_mark":"S"})",
                "application/json");
        }
    });
    // Binding first gives a known free port before listening starts on the thread. A failed bind
    // returns a non-positive port, so the assert stops the test before any link is made.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Each link is made from the tenant's scheme name, the build's unscrambled link key and three
    // fields: token, content id and portal domain.
    const std::string key = UnscrambleToString(tenant::kLinkKey);
    const auto link = [&](const std::string& id, const std::string& domain) {
        return FromUtf8(MakeSchemeLink(tenant::kSchemeName, {"tok", id, domain}, key));
    };

    std::string code;
    // ParseSchemeArgs fills this process-wide session, so the test reads results from it. It is
    // reset at the end.
    SessionState& profile = ProcessSession();
    ASSERT_TRUE(ParseSchemeArgs(link("42", base + "/"), code)) << code;
    // The domain was given with a trailing slash, but the stored portal has none, so the parser
    // strips it.
    EXPECT_EQ(profile.portalAddress, FromUtf8(base));
    EXPECT_EQ(profile.contentType, u"pdf");
    EXPECT_EQ(profile.contentAddress, u"https://cdn.example/a.pdf");
    EXPECT_EQ(profile.watermarkText, u"S");

    EXPECT_FALSE(ParseSchemeArgs(link("gone", base), code));
    // A failed server answer becomes "server:" followed by the JSON message from the body.
    EXPECT_EQ(code, "server:This lesson was removed");

    // Plain http to a host that is not this machine is refused before anything is sent.
    EXPECT_FALSE(ParseSchemeArgs(link("42", "http://tenant.example"), code));
    EXPECT_EQ(code, "server:HTTPS required");
    // The portal address is stored even though the request is refused, so the session is written
    // before the HTTPS check.
    EXPECT_EQ(profile.portalAddress, u"http://tenant.example");

    // Stop first, or listen_after_bind never returns and the join hangs.
    server.stop();
    thread.join();
    // Restores the session so later tests in this process start from the starting state.
    profile = StartingSession();
}
