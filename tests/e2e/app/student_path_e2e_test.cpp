// What a student meets on the way from the portal to the content: the portal's Open button
// starting the player, our error page when a page cannot be loaded (and its Retry), a page
// whose process died shown again, the loading veil after Back, the navigation bar kept inside
// the window, the browser keys, and the look of the boxes and the diagnostic dialog.

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "e2e/app/app_e2e_fixture.h"
#include "e2e/app/app_e2e_support.h"
#include "e2e/app/portal_screen.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Our error page: a dark page with the orange mark above the text and the blue Retry button.
// Within a window placed at the screen's top left (all windows are, without a window manager).
bool ErrorPageShown(const std::string& shot, int width, int height) {
    return ShareOfColour(shot, 0, 0, width, height, {27, 30, 36}, 6) > 0.6 &&
           ShareOfColour(shot, 0, 0, width, height, {217, 130, 43}, 10) > 0.001 &&
           ShareOfColour(shot, 0, 0, width, height, {47, 125, 225}, 12) > 0.003;
}

// Centre of the Retry button: the pixels of its blue, looked for row by row in the middle
// column band of the window.
std::optional<std::pair<int, int>> RetryButton(const std::string& shot, int width, int height) {
    for (int y = height / 3; y < height - 10; y += 4) {
        if (ShareOfColour(shot, width / 2 - 10, y, 20, 4, {47, 125, 225}, 12) > 0.9)
            return std::make_pair(width / 2, y + 8);
    }
    return std::nullopt;
}

// The lesson page in the player's frame page: its watermark's light red over the page.
bool LessonShown(const std::string& shot) {
    return ShareOfColour(shot, 0, 0, 1280, 720, {250, 215, 210}, 14) > 0.002;
}

// The pages of the player's browser (processes of its group named after the web process).
std::vector<pid_t> WebProcessesOf(pid_t group) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0, pgrp = 0;
        rest >> state >> parent >> pgrp;
        if (pgrp == group && comm.rfind("WebKitWebProces", 0) == 0 && state != "Z")
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// A visible window with the title that another process than the given one owns.
std::optional<std::string> OtherWindow(const Env& env, const std::string& title, pid_t known,
                                       milliseconds limit) {
    std::optional<std::string> found;
    WaitUntil(
        [&] {
            for (const std::string& window : e2e::VisibleWindows(env, "^" + title + "$")) {
                const auto pid = WindowPid(env, window);
                if (pid && *pid != known) found = window;
            }
            return found.has_value();
        },
        limit);
    return found;
}

// A loopback port that nothing listens on right now.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

std::string CommandLineOf(pid_t pid) {
    std::string text = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text;
}

// ---- The init screen on the build's portal port

// Measured on the demo portal in the 1024 x 768 init screen: the start page's "Open my
// course" button, the course page's "Open" of the lesson page, the folded bar's size.
constexpr int kOpenCourseX = 156, kOpenCourseY = 402;
constexpr int kOpenLessonX = 909, kOpenLessonY = 476;
// The folded bar's own grey over the page's background (its buttons are lighter).
constexpr Rgb kFoldedBarGrey{206, 207, 210};
// The colour the page's selected text is highlighted with.
constexpr Rgb kSelectionBlue{53, 132, 228};

// The start page under the navigation bar's white veil.
bool StartPageVeiled(const std::string& shot) {
    return ShareOfColour(shot, kOpenCourseX - 76, kOpenCourseY - 12, 12, 24, {188, 211, 232}, 14) >
           0.8;
}

class PortalE2e : public AppE2e {
protected:
    int ServicePort() const override { return PortalPort(); }

    // Starts the init screen and waits until its start page shows, unveiled.
    std::string StartInitScreen(Player& player) {
        EXPECT_TRUE(player.Start(sandbox, {}, "init"));
        EXPECT_TRUE(service.WaitForRequests("GET", "/", 1, milliseconds(30000))) << player.Log();
        const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(15000));
        EXPECT_TRUE(window);
        EXPECT_TRUE(ShowsPage(Shot("start"), PortalPage::Start, milliseconds(45000)));
        return window.value_or("");
    }

    // Waits until the page is the one shown, loaded and unveiled (the page being left looks
    // the same as before until the next one paints).
    bool ShowsPage(const std::string& shot, PortalPage page, milliseconds limit) {
        return WaitForScreen(
            env(), shot, [&](const std::string& path) { return PortalPageShown(path, page); },
            limit);
    }

    std::string Shot(const std::string& name) const {
        return sandbox.Folder() + "/" + name + ".png";
    }

    bool PressNavigationButton(int x, BarPlace place = {}) {
        return e2e::PressNavigationButton(env(), Shot("bar-unfolded"), x, place);
    }
};

TEST_F(PortalE2e, OpenOnTheCoursePageStartsAPlayerThatShowsTheContent) {
    Player init;
    const std::string window = StartInitScreen(init);
    ASSERT_FALSE(window.empty());
    // "Open my course", then the lesson page's "Open".
    ASSERT_TRUE(ClickAt(env(), kOpenCourseX, kOpenCourseY));
    ASSERT_TRUE(service.WaitForRequests("GET", "/courses/demo", 1, milliseconds(15000)));
    ASSERT_TRUE(ShowsPage(Shot("course"), PortalPage::Course, milliseconds(45000)));
    ASSERT_TRUE(ClickAt(env(), kOpenLessonX, kOpenLessonY));

    // A second process, in player mode, shows the lesson.
    // Its title leads with the lesson's own title.
    const auto player =
        OtherWindow(env(), AnyWindowTitlePattern(), init.Pid(), milliseconds(30000));
    ASSERT_TRUE(player) << init.Log();
    const auto pid = WindowPid(env(), *player);
    ASSERT_TRUE(pid);
    EXPECT_NE(*pid, init.Pid());
    EXPECT_NE(CommandLineOf(*pid).find(" pelnor:"), std::string::npos) << CommandLineOf(*pid);
    EXPECT_TRUE(service.WaitForRequests("GET", "/lessons/intro.html", 1, milliseconds(30000)));
    EXPECT_EQ(service.Requests("PUT", "/api/desktop/content").size(), 1u);
    // Its window shows the lesson inside the frame page.
    EXPECT_TRUE(WaitForScreen(env(), Shot("player"), LessonShown, milliseconds(30000)));
    // The init screen stayed on the course page, unveiled.
    ASSERT_TRUE(RequestClose(env(), *player));
    EXPECT_TRUE(
        WaitUntil([&] { return kill(*pid, 0) != 0 && errno == ESRCH; }, milliseconds(15000)));
    EXPECT_TRUE(WaitForScreen(env(), Shot("init-after"), HeaderClear, milliseconds(10000)));
    EXPECT_EQ(service.Requests("GET", "/courses/demo").size(), 1u);
    CloseAndExpectCleanEnd(init, window, 0);
}

TEST_F(PortalE2e, BackLiftsTheLoadingVeilAtOnce) {
    Player init;
    const std::string window = StartInitScreen(init);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(PressNavigationButton(kNavHomeX));
    ASSERT_TRUE(service.WaitForRequests("GET", "/home", 1, milliseconds(15000)));
    ASSERT_TRUE(ShowsPage(Shot("home"), PortalPage::Home, milliseconds(45000)));
    ASSERT_TRUE(PressNavigationButton(kNavBackX));
    // The start page comes back from the page cache; the veil it was left with must not stay
    // over it (it used to, for five seconds): it never shows veiled.
    int veiled = 0;
    bool shown = false;
    WaitUntil(
        [&] {
            if (!Screenshot(env(), Shot("back"))) return false;
            if (StartPageVeiled(Shot("back"))) ++veiled;
            shown = PortalPageShown(Shot("back"), PortalPage::Start);
            return shown;
        },
        milliseconds(45000));
    EXPECT_TRUE(shown);
    EXPECT_EQ(veiled, 0);
    EXPECT_EQ(service.Requests("GET", "/home").size(), 1u);
    CloseAndExpectCleanEnd(init, window, 0);
}

TEST_F(PortalE2e, BrowserKeysActInTheInitScreen) {
    Player init;
    const std::string window = StartInitScreen(init);
    ASSERT_FALSE(window.empty());
    const auto before = GetGeometry(env(), window);
    ASSERT_TRUE(before);
    ClickAt(env(), 700, 600);  // the page has the keyboard

    // F11 fills the screen, Esc gives the window back its place.
    ASSERT_TRUE(Key(env(), window, "F11"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto g = GetGeometry(env(), window);
            return g && g->width == 1280 && g->height == 800;
        },
        milliseconds(10000)));
    ASSERT_TRUE(Key(env(), window, "Escape"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto g = GetGeometry(env(), window);
            return g && g->width == before->width && g->height == before->height;
        },
        milliseconds(10000)));

    // F5 and Ctrl+R reload; Alt+Left goes back.
    // (Each reload is seen through: its page asked for the page's script, then shows.)
    const std::size_t starts = service.Requests("GET", "/").size();
    const std::size_t scripts = service.Requests("GET", "/static/portal.js").size();
    ASSERT_TRUE(Key(env(), window, "F5"));
    EXPECT_TRUE(service.WaitForRequests("GET", "/", starts + 1, milliseconds(15000)));
    EXPECT_TRUE(
        service.WaitForRequests("GET", "/static/portal.js", scripts + 1, milliseconds(15000)));
    ASSERT_TRUE(ShowsPage(Shot("reloaded"), PortalPage::Start, milliseconds(45000)));
    ASSERT_TRUE(Key(env(), window, "ctrl+r"));
    EXPECT_TRUE(service.WaitForRequests("GET", "/", starts + 2, milliseconds(15000)));
    EXPECT_TRUE(
        service.WaitForRequests("GET", "/static/portal.js", scripts + 2, milliseconds(15000)));
    ASSERT_TRUE(ShowsPage(Shot("reloaded-again"), PortalPage::Start, milliseconds(45000)));
    ASSERT_TRUE(PressNavigationButton(kNavHomeX));
    ASSERT_TRUE(service.WaitForRequests("GET", "/home", 1, milliseconds(15000)));
    ASSERT_TRUE(ShowsPage(Shot("home"), PortalPage::Home, milliseconds(45000)));
    ClickAt(env(), 700, 600);
    ASSERT_TRUE(Key(env(), window, "alt+Left"));
    // Back shows the start page again (from the page cache or from the service).
    EXPECT_TRUE(ShowsPage(Shot("alt-left"), PortalPage::Start, milliseconds(15000)));
    CloseAndExpectCleanEnd(init, window, 0);
}

TEST_F(PortalE2e, TheNavigationBarStaysInsideTheWindowAndDraggingSelectsNoText) {
    Player init;
    const std::string window = StartInitScreen(init);
    ASSERT_FALSE(window.empty());
    const auto first = GetGeometry(env(), window);
    ASSERT_TRUE(first);
    // Dragged by its handle over the page's text to the bottom right corner.
    e2e::Run({"xdotool", "mousemove", "600", "500"}, env());
    e2e::Run({"xdotool", "mousemove", "30", std::to_string(kNavY)}, env());
    Pause(milliseconds(800));
    e2e::Run({"xdotool", "mousedown", "1"}, env());
    Pause(milliseconds(300));
    for (int step = 1; step <= 10; ++step) {
        e2e::Run({"xdotool", "mousemove", std::to_string(30 + step * 99),
                  std::to_string(kNavY + step * 72)},
                 env());
        Pause(milliseconds(150));
    }
    e2e::Run({"xdotool", "mouseup", "1"}, env());
    e2e::Run({"xdotool", "mousemove", "600", "300"}, env());
    // The bar sits in the window's bottom right corner.
    const int cornerX = first->x + first->width - kFoldedBarWidth;
    const int cornerY = first->y + first->height - kFoldedBarHeight;
    ASSERT_TRUE(WaitForScreen(
        env(), Shot("dragged"),
        [&](const std::string& shot) {
            return ShareOfColour(shot, cornerX, cornerY + 2, kFoldedBarWidth, 44, kFoldedBarGrey,
                                 10) > 0.4;
        },
        milliseconds(15000)));
    // No text of the page was selected on the way (the selection's blue is nowhere).
    EXPECT_LT(ShareOfColour(Shot("dragged"), 0, 60, 1024, 600, kSelectionBlue, 30), 0.001);

    // The window shrinks: the bar comes along, whole and usable inside it. Its handle is now at
    // the bottom right of the smaller window; from there it unfolds and its Home button works.
    // (The pointer stays off the bar's way meanwhile: a bar under the pointer unfolds, and an
    // unfolded bar is kept inside at its unfolded width, further left.)
    e2e::Run({"xdotool", "mousemove", "1", "1"}, env());
    ASSERT_EQ(e2e::Run({"xdotool", "windowsize", window, "640", "480"}, env()).exitCode, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto g = GetGeometry(env(), window);
            return g && g->width == 640 && g->height == 480;
        },
        milliseconds(10000)));
    const int left = first->x + 640 - kFoldedBarWidth;
    const int centreY = first->y + 480 - kFoldedBarHeight / 2;
    // The folded bar has slid into the corner and stands still there.
    std::string previous;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!Screenshot(env(), Shot("resized"))) return false;
            std::string corner = CropBytes(Shot("resized"), left - 40, centreY - 30, 234, 60);
            const bool still = !corner.empty() && corner == previous;
            previous = std::move(corner);
            return still && ShareOfColour(Shot("resized"), left, centreY - 22, kFoldedBarWidth, 44,
                                          kFoldedBarGrey, 10) > 0.4;
        },
        milliseconds(15000)));
    // Unfolded there it moves left, so that it stays whole inside the window.
    ASSERT_TRUE(PressNavigationButton(kNavHomeX, {left, centreY, 640 - kUnfoldedBarWidth}));
    EXPECT_TRUE(service.WaitForRequests("GET", "/home", 1, milliseconds(15000))) << init.Log();
    CloseAndExpectCleanEnd(init, window, 0);
}

TEST_F(PortalE2e, TheBarsFullscreenButtonShowsItsSignAndItsWholeLabel) {
    Player init;
    const std::string window = StartInitScreen(init);
    ASSERT_FALSE(window.empty());
    e2e::Run({"xdotool", "mousemove", "600", "500"}, env());
    e2e::Run({"xdotool", "mousemove", "30", std::to_string(kNavY)}, env());
    // Unfolded, the last button (x 368 to about 500) shows the four dark corners of its sign
    // and the whole word "Fullscreen" on its light face.
    const std::string shot = Shot("unfolded");
    EXPECT_TRUE(WaitForScreen(
        env(), shot,
        [](const std::string& path) {
            return ShareOfColour(path, 486, 30, 8, 6, {232, 232, 232}, 14) > 0.8 &&
                   MinBrightness(path, 384, 35, 20, 18) < 0.35 &&
                   MinBrightness(path, 470, 36, 14, 14) < 0.5;
        },
        milliseconds(20000)));
    CloseAndExpectCleanEnd(init, window, 0);
}

// ---- Failures

// The init screen while the portal is down: our error page, the navigation bar on it; Retry and
// Reload try again, and once the portal is back Retry shows it.
class PortalDownE2e : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.ok()); }
    const Env& env() const { return sandbox.Environment(); }
    Sandbox sandbox{"PortalDownE2e"};
    DemoService service;
};

TEST_F(PortalDownE2e, ErrorPageWithRetryWhileThePortalIsDown) {
    Player init;
    ASSERT_TRUE(init.Start(sandbox, {}, "init"));
    const auto window = FindWindow(env(), PlayerTitle(), milliseconds(30000));
    ASSERT_TRUE(window) << init.Log();
    const auto geometry = GetGeometry(env(), *window);
    ASSERT_TRUE(geometry);
    const std::string shot = sandbox.Folder() + "/error-page.png";
    ASSERT_TRUE(WaitForScreen(
        env(), shot,
        [&](const std::string& path) {
            return ErrorPageShown(path, geometry->width, geometry->height);
        },
        milliseconds(30000)))
        << init.Log();
    // The navigation bar is on the error page too: its folded buttons' grey over the page.
    EXPECT_GT(ShareOfColour(shot, 60, 32, 26, 24, {109, 111, 114}, 12), 0.5);
    const auto retry = RetryButton(shot, geometry->width, geometry->height);
    ASSERT_TRUE(retry);

    // The portal comes up; Retry opens it.
    ASSERT_TRUE(service.Start(sandbox, PortalPort()));
    ASSERT_TRUE(ClickAt(env(), retry->first, retry->second));
    EXPECT_TRUE(service.WaitForRequests("GET", "/", 1, milliseconds(20000))) << init.Log();
    EXPECT_TRUE(
        WaitForScreen(env(), sandbox.Folder() + "/portal.png", HeaderClear, milliseconds(20000)));
    ASSERT_TRUE(RequestClose(env(), *window));
    EXPECT_EQ(init.Wait(milliseconds(15000)), 0);
}

class PlayerFailureE2e : public AppE2e {};

// A direct page on a server that is not there: the error page; once the server is there, Retry
// shows the page.
TEST_F(PlayerFailureE2e, UnreachableContentShowsTheErrorPageAndRetryOpensIt) {
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/reading.html";
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {MakeLink(address, service.Origin())}, "player"));
    const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(30000));
    ASSERT_TRUE(window) << player.Log();
    const auto geometry = GetGeometry(env(), *window);
    ASSERT_TRUE(geometry);
    const std::string shot = sandbox.Folder() + "/error-page.png";
    ASSERT_TRUE(WaitForScreen(
        env(), shot,
        [&](const std::string& path) {
            return ErrorPageShown(path, geometry->width, geometry->height);
        },
        milliseconds(30000)))
        << player.Log();
    const auto retry = RetryButton(shot, geometry->width, geometry->height);
    ASSERT_TRUE(retry);

    httplib::Server reading;
    reading.Get("/reading.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body style='background:#fff'><h1>Reading</h1></body></html>",
                             "text/html");
    });
    ASSERT_TRUE(reading.bind_to_port("127.0.0.1", port));
    std::thread serving([&] { reading.listen_after_bind(); });
    ASSERT_TRUE(ClickAt(env(), retry->first, retry->second));
    EXPECT_TRUE(WaitForScreen(
        env(), sandbox.Folder() + "/reading.png",
        [&](const std::string& path) {
            return ShareOfColour(path, 100, 300, 1000, 300, {255, 255, 255}, 4) > 0.9;
        },
        milliseconds(20000)));
    reading.stop();
    serving.join();
    CloseAndExpectCleanEnd(player, *window, 0);
}

// Whether this machine has a route out (a default route).
bool HasDefaultRoute() {
    std::istringstream routes(ReadFile("/proc/net/route"));
    std::string line;
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string device, destination;
        fields >> device >> destination;
        if (destination == "00000000") return true;
    }
    return false;
}

// Content in the frame page (a recorded class on the video site, the live class) without any
// network: the error page instead of an empty frame.
TEST_F(PlayerFailureE2e, FramedContentWithoutNetworkShowsTheErrorPage) {
    if (HasDefaultRoute()) GTEST_SKIP() << "this machine has a network; run in a private one";
    for (const char* content : {"lesson-youtube", "live-meeting"}) {
        SCOPED_TRACE(content);
        Player player;
        ASSERT_TRUE(player.Start(sandbox, {MakeLink(content, service.Origin())}, content));
        const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(30000));
        ASSERT_TRUE(window) << player.Log();
        const auto geometry = GetGeometry(env(), *window);
        ASSERT_TRUE(geometry);
        EXPECT_TRUE(WaitForScreen(
            env(), sandbox.Folder() + "/" + content + ".png",
            [&](const std::string& path) {
                return ErrorPageShown(path, geometry->width, geometry->height);
            },
            milliseconds(30000)))
            << player.Log();
        CloseAndExpectCleanEnd(player, *window, 0);
    }
}

// The page's process is killed: the lesson comes back by itself; killed again at once, the
// error page offers Retry, which brings it back again.
TEST_F(PlayerFailureE2e, AKilledPageProcessIsRecoveredOnceThenOffersRetry) {
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {MakeLink("lesson-page", service.Origin())}, "player"));
    ASSERT_TRUE(service.WaitForRequests("GET", "/lessons/intro.html", 1, milliseconds(30000)))
        << player.Log();
    const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(15000));
    ASSERT_TRUE(window);
    const auto geometry = GetGeometry(env(), *window);
    ASSERT_TRUE(geometry);
    const auto killPage = [&] {
        std::vector<pid_t> pages;
        WaitUntil([&] { return !(pages = WebProcessesOf(player.Pid())).empty(); },
                  milliseconds(10000));
        for (const pid_t page : pages) kill(page, SIGKILL);
        return !pages.empty();
    };
    ASSERT_TRUE(
        WaitForScreen(env(), sandbox.Folder() + "/lesson.png", LessonShown, milliseconds(30000)));
    ASSERT_TRUE(killPage());
    EXPECT_TRUE(service.WaitForRequests("GET", "/lessons/intro.html", 2, milliseconds(20000)))
        << player.Log();
    EXPECT_TRUE(WaitForScreen(env(), sandbox.Folder() + "/lesson-again.png", LessonShown,
                              milliseconds(30000)));
    ASSERT_TRUE(killPage());
    const std::string shot = sandbox.Folder() + "/error-page.png";
    ASSERT_TRUE(WaitForScreen(
        env(), shot,
        [&](const std::string& path) {
            return ErrorPageShown(path, geometry->width, geometry->height);
        },
        milliseconds(20000)));
    EXPECT_EQ(service.Requests("GET", "/lessons/intro.html").size(), 2u);
    const auto retry = RetryButton(shot, geometry->width, geometry->height);
    ASSERT_TRUE(retry);
    ASSERT_TRUE(ClickAt(env(), retry->first, retry->second));
    EXPECT_TRUE(service.WaitForRequests("GET", "/lessons/intro.html", 3, milliseconds(20000)));
    EXPECT_TRUE(WaitForScreen(env(), sandbox.Folder() + "/lesson-retried.png", LessonShown,
                              milliseconds(30000)));
    EXPECT_TRUE(player.Running());
    CloseAndExpectCleanEnd(player, *window, 0);
}

// ---- Boxes and the diagnostic dialog

class BoxesE2e : public AppE2e {};

TEST_F(BoxesE2e, MessageBoxShowsItsIconWithRoomAroundTheText) {
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {MakeLink("withdrawn-lesson", service.Origin())}, "player"));
    const auto box = FindWindow(env(), ProductName() + " - خطأ", milliseconds(30000));
    ASSERT_TRUE(box) << player.Log();
    const auto g = GetGeometry(env(), *box);
    ASSERT_TRUE(g);
    const std::string shot = sandbox.Folder() + "/box.png";
    // The platform's message comes with the warning sign (a yellow triangle) at the left, with
    // a margin above and beside it, and the text clear of the top edge.
    EXPECT_TRUE(WaitForScreen(
        env(), shot,
        [&](const std::string& path) {
            return ShareOfColour(path, g->x + 24, g->y + 24, 44, 44, {250, 199, 26}, 24) > 0.25;
        },
        milliseconds(10000)));
    EXPECT_LT(ShareOfColour(shot, g->x, g->y, g->width, 20, {250, 199, 26}, 24), 0.001);
    EXPECT_GT(MinBrightness(shot, g->x, g->y, g->width, 20), 0.8);
    ASSERT_TRUE(AnswerBox(env(), ProductName() + " - خطأ", milliseconds(10000)));
    EXPECT_EQ(player.Wait(milliseconds(15000)), 1);
}

TEST_F(BoxesE2e, DiagnosticDialogIsDarkFromTheStartAndTakesEnterAndEsc) {
    std::string link = MakeLink("lesson-video", service.Origin());
    ASSERT_FALSE(link.empty());
    const std::size_t at = std::string("pelnor:").size() + 20;
    link[at] = link[at] == 'A' ? 'B' : 'A';
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {link}, "player"));
    const std::string title = "Link Error - خطأ في الرابط";
    const auto dialog = FindWindow(env(), title, milliseconds(30000));
    ASSERT_TRUE(dialog) << player.Log();
    // From its first frame on, nothing light shows in the dialog.
    const auto g = GetGeometry(env(), *dialog);
    ASSERT_TRUE(g);
    for (int frame = 0; frame < 10; ++frame) {
        const std::string shot = sandbox.Folder() + "/dialog-" + std::to_string(frame) + ".png";
        ASSERT_TRUE(Screenshot(env(), shot));
        EXPECT_LT(ShareOfColour(shot, g->x, g->y, g->width, g->height, {255, 255, 255}, 40), 0.2)
            << shot;
    }
    // Enter copies the code again (after something else was put on the clipboard).
    std::string code;
    ASSERT_TRUE(WaitUntil(
        [&] {
            code = e2e::Run({"xclip", "-o", "-selection", "clipboard"}, env(), milliseconds(3000))
                       .output;
            return !code.empty();
        },
        milliseconds(10000)));
    Process other;
    ASSERT_TRUE(other.Start({"sh", "-c", "printf other | xclip -selection clipboard"}, env(),
                            sandbox.Folder() + "/xclip.log"));
    other.Wait(milliseconds(5000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return e2e::Run({"xclip", "-o", "-selection", "clipboard"}, env(), milliseconds(3000))
                       .output == "other";
        },
        milliseconds(5000)));
    ASSERT_TRUE(Key(env(), *dialog, "Return"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return e2e::Run({"xclip", "-o", "-selection", "clipboard"}, env(), milliseconds(3000))
                       .output == code;
        },
        milliseconds(10000)));
    // Esc closes it.
    const auto dialogPid = WindowPid(env(), *dialog);
    ASSERT_TRUE(dialogPid);
    ASSERT_TRUE(Key(env(), *dialog, "Escape"));
    EXPECT_TRUE(
        WaitUntil([&] { return kill(*dialogPid, 0) != 0 && errno == ESRCH; }, milliseconds(10000)));
}

}  // namespace
}  // namespace e2e
