// The init screen and the player window of the real program: the portal with its navigation bar
// and identity, tenant tracking, the bar's buttons, fullscreen, each demo content kind, the
// player's navigation policy, and a clean end when a window is closed.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "e2e/app/app_e2e_fixture.h"
#include "e2e/app/app_e2e_support.h"
#include "e2e/app/portal_screen.h"
#include "tests/e2e/support/logging_server.h"

namespace e2e {
namespace {

class InitScreenE2e : public AppE2e {
protected:
    int ServicePort() const override { return PortalPort(); }
};

// The folded bar shows its translucent light buttons over the portal's dark blue header.
bool NavigationBarShown(const std::string& shot) {
    return ShareOfColour(shot, 62, 33, 22, 22, {110, 146, 177}, 14) > 0.25;
}

// Checks a service request count again and again until it reaches the number.
bool WaitForCount(const DemoService& service, const std::string& path, std::size_t count) {
    return service.WaitForRequests("GET", path, count, milliseconds(15000));
}

TEST_F(InitScreenE2e, StartPageWithNavigationBarIdentityButtonsAndFullscreen) {
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {}, "init"));
    ASSERT_TRUE(service.WaitForRequests("GET", "/", 1, milliseconds(30000))) << player.Log();
    const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(15000));
    ASSERT_TRUE(window);

    // The start page carries the desktop identity and the init screen's two extra headers.
    const auto start = service.Requests("GET", "/").front();
    EXPECT_EQ(LoggedHeader(start, "desktop-app"), "true");
    EXPECT_EQ(LoggedHeader(start, "x-desktop-app"), "1");
    EXPECT_FALSE(LoggedHeader(start, "x-desktop-key").empty());
    EXPECT_EQ(LoggedHeader(start, "x-app-client"), "desktop");
    EXPECT_EQ(LoggedHeader(start, "x-client-type"), "desktop");

    const auto before = GetGeometry(env(), *window);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->width, 1024);
    EXPECT_EQ(before->height, 768);
    // (As long as the portal tests allow: a loaded machine may take many seconds to paint.)
    const auto PageShown = [&](const std::string& name, PortalPage page) {
        return WaitForScreen(
            env(), sandbox.Folder() + "/" + name + ".png",
            [&](const std::string& path) { return PortalPageShown(path, page); },
            milliseconds(45000));
    };
    ASSERT_TRUE(PageShown("start-page", PortalPage::Start));
    EXPECT_TRUE(NavigationBarShown(sandbox.Folder() + "/start-page.png"));
    const std::string shot = sandbox.Folder() + "/navigation-bar.png";

    // Home opens the home page.
    ASSERT_TRUE(PressNavigationButton(env(), shot, kNavHomeX));
    ASSERT_TRUE(WaitForCount(service, "/home", 1));
    ASSERT_TRUE(PageShown("home-page", PortalPage::Home));
    // Back returns to the start page (from the page cache): Reload then asks for the start
    // page again, not for the home page.
    ASSERT_TRUE(PressNavigationButton(env(), shot, kNavBackX));
    ASSERT_TRUE(PageShown("after-back", PortalPage::Start));
    const std::size_t startsAfterBack = service.Requests("GET", "/").size();
    const std::size_t scripts = service.Requests("GET", "/static/portal.js").size();
    ASSERT_TRUE(PressNavigationButton(env(), shot, kNavReloadX));
    EXPECT_TRUE(WaitForCount(service, "/", startsAfterBack + 1));
    EXPECT_EQ(service.Requests("GET", "/home").size(), 1u);

    // Fullscreen covers the whole screen; pressed again, the exact previous placement returns.
    // (Pressed once the reloaded page has asked for its script and shows, unveiled.)
    ASSERT_TRUE(WaitForCount(service, "/static/portal.js", scripts + 1));
    ASSERT_TRUE(PageShown("before-fullscreen", PortalPage::Start));
    ASSERT_TRUE(PressNavigationButton(env(), shot, kNavFullscreenX));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto g = GetGeometry(env(), *window);
            return g && g->width == 1280 && g->height == 800 && g->x == 0 && g->y == 0;
        },
        milliseconds(10000)));
    // The page follows the window: the bottom right corner is no longer black.
    EXPECT_TRUE(WaitForScreen(
        env(), sandbox.Folder() + "/fullscreen.png",
        [&](const std::string& path) { return MaxBrightness(path, 1100, 780, 100, 15) > 0.3; },
        milliseconds(10000)));
    ASSERT_TRUE(PressNavigationButton(env(), shot, kNavFullscreenX));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto g = GetGeometry(env(), *window);
            return g && g->width == before->width && g->height == before->height &&
                   g->x == before->x && g->y == before->y;
        },
        milliseconds(10000)));
    EXPECT_TRUE(WaitForScreen(
        env(), sandbox.Folder() + "/restored.png",
        [&](const std::string& path) { return MaxBrightness(path, 1100, 780, 100, 15) < 0.05; },
        milliseconds(10000)));

    CloseAndExpectCleanEnd(player, *window, 0);
}

// A portal of our own on the build's port with a link into a tenant's site on another origin.
class TenantTrackingE2e : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.ok()); }
    const Env& env() const { return sandbox.Environment(); }
    Sandbox sandbox{"TenantTrackingE2e"};
};

// Loopback hosts are platform hosts whatever the portal is, so the move shows on a host that
// is a platform host only through the portal: a sub-domain of the portal's host. Over plain
// HTTP the request filter answers such a request itself with 403 instead of letting it out (so
// the name is never looked up). While the build's portal (127.0.0.1) is the portal, nothing
// makes "sub.localhost" a platform host; once the tenant on "localhost" is, the answer is 403.
// The probe reports what its fetch saw to its own page's server.
std::string ProbeScript(int port) {
    return "<script>function report(x){var i=new Image();i.src='/report?'+x;}"
           "setTimeout(function(){fetch('http://sub.localhost:" +
           std::to_string(port) +
           "/probe',{cache:'no-store'}).then(function(r){report('status-'+r.status);},"
           "function(){report('error');});},300);</script>";
}

TEST_F(TenantTrackingE2e, FollowingALinkToATenantOriginMovesThePortalThere) {
    // The portal's port first: a server of ours is only started once the test can run.
    httplib::Server portal;
    int tenantPort = 0;
    std::mutex mutex;
    std::vector<std::string> portalTargets;
    portal.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            portalTargets.push_back(request.target);
        }
        response.set_content("<html><body style='margin:0'><a id='go' href='http://localhost:" +
                                 std::to_string(tenantPort) +
                                 "/course' style='display:block;width:100vw;height:100vh;"
                                 "background:#eef'>Open the tenant's course</a></body></html>",
                             "text/html");
    });
    // Like the demo service: the port may be taken over from connections still closing.
    portal.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    ASSERT_TRUE(portal.bind_to_port("127.0.0.1", PortalPort()))
        << "port " << PortalPort() << " (the build's portal) is taken";
    LoggingServer tenant("127.0.0.1");
    tenantPort = tenant.port();
    tenant.Serve("/course", "<html><body style='background:#fff'><h1>Tenant course</h1>" +
                                ProbeScript(tenant.port()) + "</body></html>");
    tenant.Serve("/report", "x", "image/png");
    std::thread portalThread([&] { portal.listen_after_bind(); });
    struct Stopper {
        httplib::Server& server;
        std::thread& thread;
        ~Stopper() {
            server.stop();
            thread.join();
        }
    } stopper{portal, portalThread};
    // A stop that came before the loop started would not end it.
    ASSERT_TRUE(WaitUntil([&] { return portal.is_running(); }, milliseconds(5000)));
    const auto tenantReport = [&]() -> std::string {
        for (const auto& request : tenant.Log())
            if (request.path.rfind("/report?", 0) == 0) return request.path;
        return {};
    };

    Player player;
    ASSERT_TRUE(player.Start(sandbox, {}, "init"));
    const auto window = FindWindow(env(), PlayerTitle(), milliseconds(30000));
    ASSERT_TRUE(window) << player.Log();
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !portalTargets.empty();
        },
        milliseconds(20000)));

    // Click below the navigation bar until the tenant's page is asked for.
    ASSERT_TRUE(WaitUntil(
        [&] {
            ClickAt(env(), 600, 500);
            return WaitUntil([&] { return !tenant.Requests("/course").empty(); },
                             milliseconds(1500));
        },
        milliseconds(15000)));
    EXPECT_EQ(tenant.Requests("/course").front().Get("desktop-app"), "true");
    // On the tenant's site the portal has moved there: its sub-domain is a platform host now.
    ASSERT_TRUE(WaitUntil([&] { return !tenantReport().empty(); }, milliseconds(15000)));
    EXPECT_EQ(tenantReport(), "/report?status-403");
    Screenshot(env(), sandbox.Folder() + "/tenant-page.png");

    ASSERT_TRUE(RequestClose(env(), *window));
    EXPECT_EQ(player.Wait(milliseconds(15000)), 0);
    EXPECT_TRUE(player.GroupGone(milliseconds(5000)));
}

using PlayerWindowE2e = AppE2e;

// The 1280 x 720 player window sits at the top left of the screen (no window manager).
// The watermark's 15 % red over white, and twice that where two lie on top of each other.
constexpr Rgb kWatermarkOverWhite{255, 217, 217};
constexpr Rgb kTwoWatermarksOverWhite{255, 184, 184};
constexpr Rgb kPrintButtonBlue{33, 150, 243};

TEST_F(PlayerWindowE2e, VideoPlays) {
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {MakeLink("lesson-video", service.Origin())}, "player"));
    ASSERT_TRUE(service.WaitForRequests("GET", "/media/sample.webm", 1, milliseconds(30000)))
        << player.Log();
    const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(15000));
    ASSERT_TRUE(window);
    // The video (colour bars with a noise patch, centred in the window) is on the screen, and
    // its noise patch changes from frame to frame while it plays. On a loaded machine the first
    // frame can take many seconds (the veil stays until it is there), so the wait is long; it
    // ends as soon as the frames have changed.
    std::set<std::string> frames;
    int shot = 0;
    WaitUntil(
        [&] {
            const std::string path =
                sandbox.Folder() + "/video-" + std::to_string(shot++ % 4) + ".png";
            if (Screenshot(env(), path) &&
                ShareOfColour(path, 480, 270, 320, 130, {255, 255, 0}, 40) > 0.05)
                frames.insert(CropBytes(path, 735, 410, 60, 35));
            return frames.size() >= 4;
        },
        milliseconds(30000));
    EXPECT_GE(frames.size(), 4u);
    CloseAndExpectCleanEnd(player, *window, 0);
}

TEST_F(PlayerWindowE2e, PdfShowsItsPagesWithWatermarkAndPrintButton) {
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {MakeLink("lesson-handout", service.Origin())}, "player"));
    ASSERT_TRUE(service.WaitForRequests("GET", "/media/handout.pdf", 1, milliseconds(30000)))
        << player.Log();
    const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(15000));
    ASSERT_TRUE(window);
    // A rendered page is white in the middle of the viewer (an empty viewer stays grey), with
    // the handout's text lines below its heading.
    const std::string path = sandbox.Folder() + "/pdf.png";
    EXPECT_TRUE(WaitForScreen(
        env(), path,
        [](const std::string& shot) {
            return ShareOfColour(shot, 400, 300, 480, 300, {255, 255, 255}, 4) > 0.5 &&
                   ShareOfColour(shot, 160, 190, 700, 150, {0, 0, 0}, 90) > 0.01;
        },
        milliseconds(20000)));
    // One watermark at its own strength over the whole viewer, not a second one from the
    // viewer's frame on top of it.
    EXPECT_GT(ShareOfColour(path, 0, 0, 1280, 720, kWatermarkOverWhite, 8), 0.002);
    EXPECT_LT(ShareOfColour(path, 0, 0, 1280, 720, kTwoWatermarksOverWhite, 8), 0.0005);
    EXPECT_GT(ShareOfColour(path, 1208, 648, 48, 48, kPrintButtonBlue, 40), 0.3);
    // The print button opens the program's printer dialog; Escape cancels it.
    ASSERT_TRUE(ClickAt(env(), 1232, 672));
    const auto dialog = FindWindow(env(), "Select Printer.*", milliseconds(15000));
    ASSERT_TRUE(dialog);
    Screenshot(env(), sandbox.Folder() + "/pdf-print-dialog.png");
    EXPECT_TRUE(WaitUntil(
        [&] {
            Key(env(), *dialog, "Escape");
            return WaitUntil([&] { return !WindowExists(env(), *dialog); }, milliseconds(1000));
        },
        milliseconds(10000)));
    CloseAndExpectCleanEnd(player, *window, 0);
}

TEST_F(PlayerWindowE2e, LessonShowsInsideTheFramePageWithItsWatermark) {
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {MakeLink("lesson-page", service.Origin())}, "player"));
    ASSERT_TRUE(service.WaitForRequests("GET", "/lessons/intro.html", 1, milliseconds(30000)))
        << player.Log();
    const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(15000));
    ASSERT_TRUE(window);
    // The lesson is a frame of the built page: its request names the frame as destination.
    const auto lesson = service.Requests("GET", "/lessons/intro.html").front();
    EXPECT_EQ(LoggedHeader(lesson, "sec-fetch-dest"), "iframe");
    const std::string path = sandbox.Folder() + "/lesson.png";
    EXPECT_TRUE(WaitForScreen(
        env(), path,
        [](const std::string& shot) {
            return ShareOfColour(shot, 0, 0, 1280, 720, {250, 215, 210}, 14) > 0.002;
        },
        milliseconds(20000)));

    // The lesson's "Full screen" button asks the player to fill the screen; asked again, the
    // player comes back as a fresh 1280 x 720 window.
    const auto isSize = [&](int width, int height) {
        return WaitUntil(
            [&] {
                const auto g = GetGeometry(env(), *window);
                return g && g->width == width && g->height == height;
            },
            milliseconds(10000));
    };
    ASSERT_TRUE(ClickAt(env(), 655, 457));
    EXPECT_TRUE(isSize(1280, 800));
    Screenshot(env(), sandbox.Folder() + "/lesson-fullscreen.png");
    ASSERT_TRUE(ClickAt(env(), 655, 457));
    EXPECT_TRUE(isSize(1280, 720));
    CloseAndExpectCleanEnd(player, *window, 0);
}

// A platform of our own whose lesson links to a host the policy refuses and to a page of its
// own host, so that both outcomes can be seen on the screen.
class PolicySite {
public:
    PolicySite() {
        server_.set_keep_alive_max_count(1);
        server_.Put("/api/desktop/content", [this](const httplib::Request&, httplib::Response& r) {
            Log("PUT /api/desktop/content");
            r.set_content(
                R"({"success":true,"data":{"type":"lesson","url":")" + Origin() +
                    R"(/lesson.html","youtube_link":null,"water_mark":"Policy test","script_id":1}})",
                "application/json");
        });
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& r) {
            Log(request.path);
            if (request.path == "/lesson.html") {
                r.set_content(
                    "<html><body style='margin:0;display:flex'>"
                    "<a href='http://localhost:" +
                        std::to_string(port_) +
                        "/away' target='_top' style='flex:1;height:100vh;"
                        "background:#fff'>away</a>"
                        "<a href='" +
                        Origin() +
                        "/inside' target='_top' "
                        "style='flex:1;height:100vh;background:#eee'>inside</a>"
                        "</body></html>",
                    "text/html");
            } else if (request.path == "/away") {
                r.set_content("<html><body style='background:#f00'>away</body></html>",
                              "text/html");
            } else if (request.path == "/inside") {
                r.set_content("<html><body style='background:#0f0'>inside</body></html>",
                              "text/html");
            } else {
                r.status = 404;
            }
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop that came before the loop started would not end it.
        WaitUntil([this] { return server_.is_running(); }, milliseconds(5000));
    }
    ~PolicySite() {
        server_.stop();
        thread_.join();
    }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool Asked(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(log_.begin(), log_.end(), path) != log_.end();
    }

private:
    void Log(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(path);
    }
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> log_;
};

TEST_F(PlayerWindowE2e, NavigationToAnUnrelatedHostIsRefusedAndTheContentStays) {
    PolicySite site;
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {MakeLink("policy-lesson", site.Origin())}, "player"));
    ASSERT_TRUE(WaitUntil([&] { return site.Asked("/lesson.html"); }, milliseconds(30000)))
        << player.Log();
    const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(15000));
    ASSERT_TRUE(window);
    const std::string lessonShot = sandbox.Folder() + "/policy-lesson.png";
    ASSERT_TRUE(WaitForScreen(
        env(), lessonShot,
        [](const std::string& shot) {
            return ShareOfColour(shot, 700, 300, 200, 200, {238, 238, 238}, 3) > 0.9;
        },
        milliseconds(20000)));

    // The unrelated host answers, but its page never replaces the content.
    ASSERT_TRUE(WaitUntil(
        [&] {
            ClickAt(env(), 300, 400);
            return WaitUntil([&] { return site.Asked("/away"); }, milliseconds(1500));
        },
        milliseconds(12000)));
    WaitUntil([] { return false; }, milliseconds(1500));
    const std::string refusedShot = sandbox.Folder() + "/policy-refused.png";
    ASSERT_TRUE(Screenshot(env(), refusedShot));
    EXPECT_LT(ShareOfColour(refusedShot, 0, 0, 1280, 720, {255, 0, 0}, 10), 0.01);
    EXPECT_GT(ShareOfColour(refusedShot, 700, 300, 200, 200, {238, 238, 238}, 3), 0.9);

    // A page of the content's own host is allowed.
    ClickAt(env(), 900, 400);
    EXPECT_TRUE(WaitForScreen(
        env(), sandbox.Folder() + "/policy-allowed.png",
        [](const std::string& shot) {
            return ShareOfColour(shot, 0, 100, 1280, 600, {0, 255, 0}, 10) > 0.5;
        },
        milliseconds(15000)));
    CloseAndExpectCleanEnd(player, *window, 0);
}

}  // namespace
}  // namespace e2e
