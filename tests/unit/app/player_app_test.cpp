/*
 * Runs PlayerApp over fake OS services, a scripted fake browser engine and start-up steps that
 * answer as each case sets. The checks cover exit codes, message boxes, call order and how content
 * is shown. FakeServices keeps one list of calls, and each FakeWindow appends to the same list.
 * This lets tests check order across both, such as the window being made before the link resolves,
 * or raise following close-splash. AppFixture hands PlayerApp a fresh StartupSteps whose lambdas
 * read the fixture's settings and record what the app asked. Each case builds a new fixture, since
 * the fakes keep state.
 */
#include "app/player_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/startup_texts.h"
#include "unit/host/fake_browser_engine.h"

namespace {

// Records what the program asks of its window.
class FakeWindow : public AppWindow {
public:
    // Holds the caller's call list by reference, so show and raise appear among the services'
    // records in true order.
    FakeWindow(std::vector<std::string>& calls, AppWindowEvents events)
        : calls_(calls), events(std::move(events)) {}
    void* NativeParent() const override { return reinterpret_cast<void*>(0x1234); }
    WindowGeometry ClientSize() const override { return {0, 0, 800, 600}; }
    WindowGeometry Frame() const override { return {}; }
    bool IsMinimized() const override { return false; }
    bool IsMaximized() const override { return false; }
    bool IsFullscreen() const override { return false; }
    void Show() override { calls_.push_back("show"); }
    void Raise() override { calls_.push_back("raise"); }
    bool EnterFullscreen(bool) override { return true; }
    void LeaveFullscreen(bool, int, int) override {}
    void Destroy() override {}

private:
    std::vector<std::string>& calls_;

public:
    AppWindowEvents events;
};

// Reports the state the services were told to give, so a case can script an acquired, failed or
// already-held lock.
class FakeLock : public InstanceLock {
public:
    explicit FakeLock(State state) : state_(state) {}
    State state() const override { return state_; }

private:
    State state_;
};

// The OS services as a script: what they answer, and every call the program made, in order.
class FakeServices : public PlatformServices {
public:
    // The defaults give a plain successful run: lock acquired, windows made, loop returning 0.
    InstanceLock::State lockState = InstanceLock::State::kAcquired;
    bool windowsCanBeMade = true;
    int loopExitCode = 0;
    std::filesystem::path appData = std::filesystem::temp_directory_path() / "player_app_test";

    std::vector<std::string> calls;
    std::vector<MessageBoxRequest> boxes;
    std::vector<FakeWindow*> windows;

    MessageAnswer ShowMessageBox(const MessageBoxRequest& request) override {
        calls.push_back("box");
        boxes.push_back(request);
        // Every box is recorded and answered OK, so no start path waits on a user.
        return MessageAnswer::kOk;
    }
    bool ShowSplash(int, int) override {
        calls.push_back("splash");
        return true;
    }
    void CloseSplash() override { calls.push_back("close-splash"); }
    int RunUiLoop() override {
        calls.push_back("loop");
        return loopExitCode;
    }
    void PostUiQuit(int) override {}
    void DrainUiEvents() override {}
    void RecordUiThread() override {}
    bool IsUiThread() override { return true; }
    // Runs the work at once on the calling thread and reports success, keeping the run
    // single-threaded.
    bool RunOnUiThreadAndWait(std::function<void()> work, int) override {
        work();
        return true;
    }
    std::unique_ptr<AppWindow> CreateAppWindow(const std::u16string&, int width, int height,
                                               AppWindowEvents events) override {
        // The requested size is recorded even when creation then fails, so tests can tell the
        // player window from the init window.
        calls.push_back("window " + std::to_string(width) + "x" + std::to_string(height));
        if (!windowsCanBeMade) return nullptr;
        auto window = std::make_unique<FakeWindow>(calls, std::move(events));
        // Keeps a raw pointer only; the returned window is owned by the app.
        windows.push_back(window.get());
        return window;
    }
    std::filesystem::path LocalAppDataFolder() override { return appData; }
    std::filesystem::path ExecutablePath() override { return "/opt/player/pelnor"; }
    std::unique_ptr<InstanceLock> AcquireInstanceLock(std::string_view) override {
        return std::make_unique<FakeLock>(lockState);
    }
};

// The program over the fake services, a scripted browser engine and start-up steps that
// answer as each case says.
struct AppFixture {
    FakeServices services;
    fake::FakePlatform engine;
    SessionState session;
    BuildProfile build{u"Player", u"pelnor", u"4.17.0", u"Company"};

    std::u16string deviceKey = u"KEY";
    bool runtimeOk = true;
    // Check number i answers updateAnswers[i], and any check past the end answers false. For
    // {false, true}, the first check passes and the second ends the run.
    std::vector<bool> updateAnswers;  // one per check, then "no update"
    bool linkParses = true;
    std::string linkError;
    SessionState linkSession;  // what a parsed link puts into the session
    // When set, runWhileUiResponds skips the work and returns this value, as if the window was
    // closed with that exit code.
    std::optional<int> closedDuringWait;

    std::vector<std::u16string> parsedLinks;
    std::vector<std::string> linkFailures;
    std::vector<std::u16string> updateBases;

    AppFixture() { engine.versions[u""] = u"2.50.6"; }

    StartupSteps Steps() {
        StartupSteps steps;
        steps.deviceKey = [this] { return deviceKey; };
        steps.ensureBrowserRuntime = [this] { return runtimeOk; };
        // Every base is recorded, so tests can see which portal each update check asked.
        steps.updateEndsRun = [this](double, const std::u16string& base) {
            updateBases.push_back(base);
            const std::size_t index = updateBases.size() - 1;
            return index < updateAnswers.size() && updateAnswers[index];
        };
        // Registration does nothing, so these tests touch no files.
        steps.registerScheme = [](const std::filesystem::path&) {};
        steps.parseLink = [this](const std::u16string& payload, std::string& errorCode) {
            parsedLinks.push_back(payload);
            if (!linkParses) {
                errorCode = linkError;
                return false;
            }
            // session is the same object PlayerApp was given by reference, so a successful parse
            // hands linkSession to the app.
            session = linkSession;
            return true;
        };
        steps.showLinkFailure = [this](const std::string& code) { linkFailures.push_back(code); };
        steps.runWhileUiResponds = [this](const std::function<void()>& work) {
            if (closedDuringWait) return closedDuringWait;
            work();
            return std::optional<int>{};
        };
        // A new host over the shared fake engine on each call. Its identity source yields no
        // headers.
        steps.makeHost = [this] {
            auto host = std::make_unique<WebView::WebViewHost>(engine, WebView::IdentitySource{});
            host->identitySource = [] { return std::optional<std::vector<WebView::HeaderPair>>{}; };
            return host;
        };
        return steps;
    }

    int Run(const std::vector<std::u16string>& arguments) {
        // A new PlayerApp on each Run, over the fixture's services, steps, session and build
        // values.
        PlayerApp app(services, Steps(), session, build);
        return app.Run(arguments);
    }

    // This is the view of the latest controller the engine made, so at least one host must have
    // started.
    fake::FakeWebView& View() { return *engine.controllers.back()->view; }
};

// A link: the scheme name followed by three colon-separated parts.
const std::u16string kLink = u"pelnor:abc:def:ghi";

TEST(PlayerAppStartup, ExitCodesAndBoxesOfEachEnding) {
    struct Case {
        const char* name;
        std::function<void(AppFixture&)> arrange;
        std::vector<std::u16string> arguments;
        int exitCode;
        std::u16string boxText;  // empty: no box
    };
    // Each case tweaks one fixture setting and states the exit code and the single box text
    // expected. Empty text means no box at all.
    const std::vector<Case> cases = {
        {"lock failed",
         [](AppFixture& f) { f.services.lockState = InstanceLock::State::kFailed; },
         {},
         1,
         std::u16string(kInstanceLockFailedText)},
        {"second process",
         [](AppFixture& f) { f.services.lockState = InstanceLock::State::kAlreadyRunning; },
         {kLink},
         0,
         std::u16string(kAlreadyRunningText)},
        {"no device key",
         [](AppFixture& f) { f.deviceKey.clear(); },
         {},
         1,
         std::u16string(kDeviceInfoText)},
        {"no browser runtime", [](AppFixture& f) { f.runtimeOk = false; }, {}, 1, u""},
        {"update accepted before the link",
         [](AppFixture& f) { f.updateAnswers = {true}; },
         {kLink},
         0,
         u""},
        {"update accepted after the link",
         [](AppFixture& f) {
             // The check before the link passes, and the check after it ends the run with 0 and no
             // box.
             f.updateAnswers = {false, true};
         },
         {kLink},
         0,
         u""},
        {"window closed while the link resolves",
         [](AppFixture& f) { f.closedDuringWait = 7; },
         {kLink},
         7,
         u""},
        {"init window cannot be made",
         [](AppFixture& f) { f.services.windowsCanBeMade = false; },
         {},
         1,
         u"Failed to create the application window."},
        {"init screen runs until the loop ends",
         [](AppFixture& f) { f.services.loopExitCode = 3; },
         {},
         3,
         u""},
        {"player runs until the loop ends",
         [](AppFixture& f) { f.services.loopExitCode = 4; },
         {kLink},
         4,
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, since the fakes keep calls, boxes and windows.
        AppFixture f;
        c.arrange(f);
        EXPECT_EQ(f.Run(c.arguments), c.exitCode);
        if (c.boxText.empty()) {
            EXPECT_TRUE(f.services.boxes.empty());
        } else {
            ASSERT_EQ(f.services.boxes.size(), 1u);
            EXPECT_EQ(f.services.boxes[0].text, c.boxText);
        }
    }
}

TEST(PlayerAppStartup, ASchemeArgumentRunsThePlayerAndAnythingElseTheInitScreen) {
    AppFixture player;
    player.Run({kLink});
    EXPECT_EQ(player.parsedLinks, std::vector<std::u16string>{kLink});
    // The second recorded call is the window creation. A link gets 1280x720 before parseLink runs.
    EXPECT_EQ(player.services.calls[1], "window 1280x720");  // made before the link resolves

    for (const std::vector<std::u16string>& arguments :
         {std::vector<std::u16string>{}, {u"--verbose"}, {u"https://example.org"}}) {
        AppFixture init;
        init.Run(arguments);
        EXPECT_TRUE(init.parsedLinks.empty());
        EXPECT_EQ(init.services.calls[1], "window 1024x768");
    }
}

TEST(PlayerAppStartup, LinkFailuresGoToTheServerBoxOrTheDiagnosticDialog) {
    AppFixture server;
    server.linkParses = false;
    // A code starting with "server:" goes to a warning box set right-to-left and skips
    // showLinkFailure. A code without that prefix goes to showLinkFailure unchanged.
    server.linkError = "server:انتهت صلاحية الرابط";
    EXPECT_EQ(server.Run({kLink}), 1);
    ASSERT_EQ(server.services.boxes.size(), 1u);
    EXPECT_EQ(server.services.boxes[0].icon, MessageIcon::kWarning);
    EXPECT_TRUE(server.services.boxes[0].rightToLeft);
    EXPECT_TRUE(server.linkFailures.empty());

    AppFixture broken;
    broken.linkParses = false;
    broken.linkError = "split_failed_parts_1";
    broken.Run({kLink});
    EXPECT_EQ(broken.linkFailures, std::vector<std::string>{"split_failed_parts_1"});
}

TEST(PlayerAppStartup, TheSecondUpdateCheckAsksTheLinksPortal) {
    AppFixture f;
    f.linkSession.portalAddress = u"https://school.example";
    f.linkSession.contentType = u"pdf";
    f.linkSession.contentAddress = u"https://cdn.example/a.pdf";
    f.Run({kLink});
    // The first check runs before the link with an empty base. The second asks the portal the
    // parsed link set.
    EXPECT_EQ(f.updateBases, (std::vector<std::u16string>{u"", u"https://school.example"}));
}

TEST(PlayerWindowDispatch, EachKindOfContentIsShownItsWayAndThenRevealed) {
    struct Case {
        std::u16string type;
        std::u16string address;
        std::u16string script;
        bool navigates;  // to the address itself; otherwise the frame page around it
        std::u16string addedScriptHolds;  // empty: no document script carries the watermark
    };
    // pdf and pdf_url navigate to the address and add a script with the watermark. url_direct
    // navigates and adds only the given content script. video loads a frame page that holds the
    // address.
    const std::vector<Case> cases = {
        {u"pdf", u"https://cdn.example/a.pdf", u"", true, u"student@example"},
        {u"pdf_url", u"https://cdn.example/b.pdf", u"", true, u"student@example"},
        {u"url_direct", u"https://meet.example/j/1", u"", true, u""},
        {u"url_direct", u"https://www.youtube.com/embed/x", u"play()", true, u"play()"},
        {u"video", u"https://cdn.example/v.mp4", u"", false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type.begin(), c.type.end()));
        AppFixture f;
        f.linkSession.contentType = c.type;
        f.linkSession.contentAddress = c.address;
        f.linkSession.contentScript = c.script;
        f.linkSession.watermarkText = u"student@example";
        ASSERT_EQ(f.Run({kLink}), 0);
        const fake::WebViewLog& log = f.View().log;
        if (c.navigates) {
            EXPECT_EQ(log.navigations, std::vector<std::u16string>{c.address});
            EXPECT_TRUE(log.htmlNavigations.empty());
        } else {
            EXPECT_TRUE(log.navigations.empty());
            ASSERT_EQ(log.htmlNavigations.size(), 1u);
            EXPECT_NE(log.htmlNavigations[0].find(c.address), std::u16string::npos);
        }
        // True when any added document script contains the text.
        const auto holds = [&log](const std::u16string& text) {
            return std::any_of(log.scripts.begin(), log.scripts.end(),
                               [&text](const std::u16string& script) {
                                   return script.find(text) != std::u16string::npos;
                               });
        };
        // With no expected script, the watermark text must appear in no added script at all.
        if (c.addedScriptHolds.empty())
            EXPECT_FALSE(holds(u"student@example"));
        else
            EXPECT_TRUE(holds(c.addedScriptHolds));
        // Revealed once the navigation was asked for: splash closed, window raised, then the
        // loop runs.
        const std::vector<std::string>& calls = f.services.calls;
        const auto close = std::find(calls.begin(), calls.end(), "close-splash");
        ASSERT_NE(close, calls.end());
        // close-splash must not be the last call, since raise has to follow it directly.
        ASSERT_NE(close + 1, calls.end());
        EXPECT_EQ(*(close + 1), "raise");
        EXPECT_EQ(calls.back(), "loop");
    }
}

TEST(PlayerWindowDispatch, AHostThatCannotStartIsReportedAndEndsTheRun) {
    AppFixture f;
    // The engine's first start attempt is scripted to fail. The run must then end with 1 and one
    // error box whose text begins with "Failed to initialize ".
    f.engine.scripts = {fake::AttemptScript{WebView::kFail}};
    f.linkSession.contentType = u"pdf";
    f.linkSession.contentAddress = u"https://cdn.example/a.pdf";
    EXPECT_EQ(f.Run({kLink}), 1);
    ASSERT_EQ(f.services.boxes.size(), 1u);
    EXPECT_EQ(f.services.boxes[0].text.rfind(u"Failed to initialize ", 0), 0u);
    EXPECT_EQ(f.services.boxes[0].icon, MessageIcon::kError);
}

}  // namespace
