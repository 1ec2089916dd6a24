/*
 * Drives WebViewHost through a scripted fake platform and checks what reaches the platform and the
 * window. HostFixture builds a host with a fixed portal address and identity headers and records
 * each onInitialized call. Init runs the attempts, and each attempt that reaches the engine takes
 * one AttemptScript from the fake, which decides where that attempt fails. The tests cover
 * initialization stages and recovery folders, the status naming first and last failure, shutdown,
 * layout and settings, which navigations carry identity headers, event forwarding, error pages
 * with Retry, permissions, and when the request filter is sent again.
 */
#include "host/web_view_host.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/engine_name.h"
#include "unit/host/fake_browser_engine.h"
#include "util/text.h"

namespace {

using namespace WebView;
using fake::AttemptScript;
using fake::FakePlatform;

// The fake judges the parent by its parentIsWindow flag, not by this value.
const ParentWindow kParent{reinterpret_cast<void*>(0x1234)};
const std::u16string kRoot = u"/data/player/WebView";
// User-data folder of the first attempt on the installed runtime. A private runtime uses kRoot +
// "_Fixed_Env6" instead, and later attempts append a recovery tag and a counter.
const std::u16string kBase = kRoot + u"_Evergreen_Env6";

// Status texts name the engine of the build (WebView2 on Windows).
std::u16string Engine() {
    // Status texts begin with this name, so the expectations hold on whichever engine the build
    // uses.
    return std::u16string(BrowserEngineName());
}

// Joins with std::filesystem so expected paths use the separator of the build's platform, matching
// what the host produces.
std::u16string Path(const std::u16string& a, const std::u16string& b) {
    return (std::filesystem::path(a) / std::filesystem::path(b)).u16string();
}

// The identity headers; tests check that they reach the request filter and header navigations
// unchanged and in this order.
std::vector<HeaderPair> SevenPairs() {
    return {{"desktop-app", "true"},  {"x-desktop-key", "KEY"}, {"x-desktop-name", "NAME"},
            {"x-dk-a1f9", "KEY"},     {"x-dn-93xz", "NAME"},    {"x-desktop-app", "1"},
            {"x-tavlin-desktop", "1"}};
}

// A host on the fake platform with a fixed portal and identity, recording onInitialized.
struct HostFixture {
    FakePlatform platform;
    std::unique_ptr<WebViewHost> host;
    // One entry per onInitialized call: success flag and result.
    std::vector<std::pair<bool, HResult>> initialized;
    std::u16string portal = u"https://school.tavlinapp.io";
    std::optional<std::vector<HeaderPair>> identity = SevenPairs();

    HostFixture() {
        // The runtime found without a private folder reports 2.50.6, which the success status
        // quotes.
        platform.versions[u""] = u"2.50.6";
        // The empty IdentitySource is replaced right away by a source reading the fixture's field,
        // so a test can reset identity before Init.
        host = std::make_unique<WebViewHost>(platform, IdentitySource{});
        host->portalAddressSource = [this] { return portal; };
        host->identitySource = [this] { return identity; };
        host->onInitialized = [this](bool ok, HResult result) {
            initialized.emplace_back(ok, result);
        };
    }
    bool Init(int attempts = 1) { return host->Initialize(kParent, kRoot, attempts); }
    // Web view of the newest controller; only valid once some attempt has created a controller.
    fake::FakeWebView& View() { return *platform.controllers.back()->view; }
};

TEST(HostInitialize, SucceedsAndSetsUpTheControl) {
    HostFixture f;
    ASSERT_TRUE(f.Init());
    EXPECT_EQ(f.host->lastResult, kOk);
    EXPECT_EQ(f.host->statusText,
              Engine() + u" initialized with Evergreen 2.50.6; userData=" + kBase);
    ASSERT_EQ(f.initialized.size(), 1u);
    EXPECT_TRUE(f.initialized[0].first);
    EXPECT_EQ(f.initialized[0].second, kOk);

    ASSERT_EQ(f.platform.environmentRequests.size(), 1u);
    const auto& options = f.platform.environmentRequests[0];
    EXPECT_EQ(options.userDataFolder, kBase);
    EXPECT_EQ(options.browserFolder, u"");
    EXPECT_TRUE(options.exclusiveUserDataFolderAccess);
    // The string starts with a space, and the same text goes both into the environment options and
    // into the environment variable.
    const std::u16string arguments =
        u" --disable-web-security --disable-site-isolation-trials "
        u"--autoplay-policy=no-user-gesture-required --no-proxy-server";
    EXPECT_EQ(options.additionalBrowserArguments, arguments);
    EXPECT_EQ(f.platform.variables[u"WEBVIEW2_USER_DATA_FOLDER"], kBase);
    EXPECT_EQ(f.platform.variables[u"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"], arguments);
    // Without a private runtime no browser-folder override is set at all.
    EXPECT_EQ(f.platform.variables.count(u"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"), 0u);

    const auto& controller = *f.platform.controllers.back();
    // The control gets a fully opaque background and external drops switched off.
    ASSERT_TRUE(controller.log.background);
    EXPECT_EQ(controller.log.background->a, 255);
    EXPECT_EQ(controller.log.background->r, 0x12);
    EXPECT_EQ(controller.log.background->b, 0x12);
    EXPECT_EQ(controller.log.externalDrop, std::optional<bool>(false));
    // Initialization sets the bounds exactly once; later tests count on this.
    ASSERT_EQ(controller.log.bounds.size(), 1u);
    EXPECT_EQ(controller.log.bounds[0].right, 800);
    EXPECT_EQ(controller.log.bounds[0].bottom, 600);

    auto& view = f.View();
    ASSERT_EQ(view.log.scripts.size(), 1u);
    // The guard script is the only document-created script added during initialization.
    EXPECT_EQ(view.log.scripts[0], kServiceWorkerGuardScript);
    ASSERT_EQ(view.log.filters.size(), 1u);
    EXPECT_EQ(view.log.filters[0].portalAddress, f.portal);
    EXPECT_EQ(view.log.filters[0].identity, f.identity);
    EXPECT_TRUE(view.handlers.navigationStarting);
    EXPECT_TRUE(f.platform.wakes > 0);  // the attempt's completion woke the nested loop
}

// The pause between environment and controller is the platform's: WebView2 asks for 100 ms,
// WebKitGTK for none, and then nothing sleeps on the UI thread.
TEST(HostInitialize, PausesBeforeTheControllerOnlyAsLongAsThePlatformAsks) {
    const struct {
        int pauseMs;
        std::vector<int> sleeps;
    } cases[] = {{100, {100}}, {0, {}}};
    for (const auto& c : cases) {
        HostFixture f;
        // A pause of 0 leads to no sleep call at all, not to a sleep of zero.
        f.platform.controllerPauseMs = c.pauseMs;
        ASSERT_TRUE(f.Init());
        EXPECT_EQ(f.platform.sleeps, c.sleeps) << c.pauseMs;
    }
}

TEST(HostInitialize, AttemptCountAndRecoveryFolders) {
    const std::u16string tag = u"_Recovery_4242_99_";
    struct Case {
        int maxAttempts;
        std::vector<std::u16string> folders;
    };
    // Zero or negative counts still make one attempt. With 3, the second and third attempts use
    // base + tag + "1" and base + tag + "2".
    const Case cases[] = {
        {0, {kBase}},
        {1, {kBase}},
        {-5, {kBase}},
        {3, {kBase, kBase + tag + u"1", kBase + tag + u"2"}},
    };
    for (const auto& c : cases) {
        HostFixture f;
        AttemptScript failing;
        failing.environmentResult = static_cast<HResult>(0x80070002u);
        // More failing scripts than the largest case uses, so every attempt fails at the
        // environment callback.
        f.platform.scripts.assign(5, failing);
        EXPECT_FALSE(f.Init(c.maxAttempts));
        std::vector<std::u16string> folders;
        for (const auto& request : f.platform.environmentRequests)
            folders.push_back(request.userDataFolder);
        EXPECT_EQ(folders, c.folders) << c.maxAttempts;
        // onInitialized fires once, after the last attempt, not once per attempt.
        EXPECT_EQ(f.initialized.size(), 1u);
    }
}

TEST(HostInitialize, EachFailedAttemptIsShutDownAndTheNextStartsClean) {
    HostFixture f;
    AttemptScript filterFails;
    filterFails.filterResult = kFail;  // the web view exists, then the attempt fails
    // The first two attempts create a controller and web view and then fail; the third succeeds.
    f.platform.scripts = {filterFails, filterFails, AttemptScript{}};
    ASSERT_TRUE(f.Init(3));
    ASSERT_EQ(f.platform.controllers.size(), 3u);
    EXPECT_EQ(f.platform.controllers[0]->log.closes, 1);
    EXPECT_EQ(f.platform.controllers[1]->log.closes, 1);
    EXPECT_EQ(f.platform.controllers[2]->log.closes, 0);
    // Each failed attempt that had an environment waits once for its browser before the next
    // attempt starts.
    EXPECT_EQ(f.platform.waits.size(), 2u);
    EXPECT_EQ(f.host->statusText, Engine() + u" initialized with Evergreen 2.50.6; userData=" +
                                      kBase + u"_Recovery_4242_99_2");
    // The host that finally succeeded still shuts down.
    f.host->Shutdown(5000);
    // Only the shutdown adds the third close and wait.
    EXPECT_EQ(f.platform.controllers[2]->log.closes, 1);
    EXPECT_EQ(f.platform.waits.size(), 3u);
}

TEST(HostInitialize, StatusNamesFirstAndLastFailure) {
    HostFixture f;
    f.platform.versions[u""] = u"";  // installed runtime reports no version
    const std::u16string second = kBase + u"_Recovery_4242_99_1";
    // The write test fails in the base folder with HResultFromSystemError(5), which is 0x80070005
    // below. That attempt never reaches the engine and takes no script, so controllerFails decides
    // the second attempt in the folder ending _1.
    f.platform.writeTestResults[kBase] = HResultFromSystemError(5);
    AttemptScript controllerFails;
    controllerFails.controllerResult = static_cast<HResult>(0x80070490u);
    f.platform.scripts = {controllerFails};  // the first attempt never reaches the engine
    EXPECT_FALSE(f.Init(2));
    // lastResult and onInitialized report the first failure; only the status names the last one
    // and its folder.
    EXPECT_EQ(f.host->lastResult, static_cast<HResult>(0x80070005u));
    EXPECT_EQ(f.host->statusText,
              Engine() +
                  u" initialization failed. First=0x80070005 at UserDataFolderWriteTest; "
                  u"last=0x80070490 at CreateControllerCallback; runtime=Evergreen; lastUserData=" +
                  second);
    ASSERT_EQ(f.initialized.size(), 1u);
    EXPECT_FALSE(f.initialized[0].first);
    EXPECT_EQ(f.initialized[0].second, static_cast<HResult>(0x80070005u));
    // A failed initialization leaves no web view behind.
    EXPECT_EQ(f.host->webView, nullptr);
}

TEST(HostInitialize, EachStageDecidesTheAttempt) {
    const HResult code = static_cast<HResult>(0x80070020u);
    struct Case {
        const char* stage;
        std::function<void(FakePlatform&, AttemptScript&)> arrange;
        HResult expected;
    };
    // One case per stage. A stage without a code of its own, such as a failed variable or a null
    // result, reports kFail. Two cases share CreateEnvironmentCallback: one with an error code,
    // one with a null environment.
    const Case cases[] = {
        {"CreateUserDataFolder",
         [&](FakePlatform& p, AttemptScript&) { p.createFolderResults[kBase] = code; }, code},
        {"UserDataFolderWriteTest",
         [&](FakePlatform& p, AttemptScript&) { p.writeTestResults[kBase] = code; }, code},
        {"SetUserDataFolderOverride",
         [](FakePlatform& p, AttemptScript&) {
             p.failingVariables.insert(u"WEBVIEW2_USER_DATA_FOLDER");
         },
         kFail},
        {"CreateEnvironmentCall",
         [&](FakePlatform&, AttemptScript& s) { s.environmentCall = code; }, code},
        {"CreateEnvironmentCallback",
         [&](FakePlatform&, AttemptScript& s) { s.environmentResult = code; }, code},
        {"CreateEnvironmentCallback",
         [](FakePlatform&, AttemptScript& s) { s.environmentNull = true; }, kFail},
        {"CreateControllerCall", [&](FakePlatform&, AttemptScript& s) { s.controllerCall = code; },
         code},
        {"CreateControllerCallback",
         [](FakePlatform&, AttemptScript& s) { s.controllerNull = true; }, kFail},
        {"GetCoreWebView2", [](FakePlatform&, AttemptScript& s) { s.webViewNull = true; }, kFail},
        {"RegisterWebResourceRequested",
         [&](FakePlatform&, AttemptScript& s) { s.filterResult = code; }, code},
        {"InitializationMessagePump",
         [&](FakePlatform& p, AttemptScript&) {
             // The fake reports pumpError on its first pump, while the attempt waits inside its
             // nested loop.
             p.errorOnPump = 1;
             p.pumpError = code;
         },
         code},
    };
    for (const auto& c : cases) {
        HostFixture f;
        AttemptScript script;
        c.arrange(f.platform, script);
        f.platform.scripts = {script};
        EXPECT_FALSE(f.Init()) << c.stage;
        EXPECT_EQ(f.host->lastResult, c.expected) << c.stage;
        const std::u16string stage = FromUtf8(c.stage);
        // With a single attempt, the failure written before "; last=" is the first one, so this
        // finds the stage named as first.
        EXPECT_NE(f.host->statusText.find(u" at " + stage + u"; last="), std::u16string::npos)
            << c.stage << " / " << ToUtf8(f.host->statusText);
        EXPECT_EQ(f.host->webView, nullptr) << c.stage;
        // The failed attempt's shutdown leaves the host marked as shut down.
        EXPECT_TRUE(f.host->shutDown) << c.stage;  // the failed attempt was shut down
    }
    // A web view that got its handlers but failed its filter is closed again.
    HostFixture f;
    AttemptScript script;
    script.filterResult = kFail;
    f.platform.scripts = {script};
    EXPECT_FALSE(f.Init());
    // The web view's controller is closed once, even though its handlers were already attached.
    EXPECT_EQ(f.platform.controllers.back()->log.closes, 1);
}

TEST(HostInitialize, InvalidParentOrRootMakesNoAttempt) {
    for (const bool emptyRoot : {false, true}) {
        HostFixture f;
        // Each loop pass tries one invalid input alone: emptyRoot false pairs a non-window parent
        // with a valid root, and true pairs a window parent with an empty root.
        f.platform.parentIsWindow = emptyRoot;
        EXPECT_FALSE(f.host->Initialize(kParent, emptyRoot ? u"" : kRoot, 1));
        EXPECT_EQ(f.host->lastResult, kInvalidArg);
        EXPECT_EQ(f.host->statusText, u"Invalid parent window or user-data folder.");
        EXPECT_TRUE(f.platform.environmentRequests.empty());
        ASSERT_EQ(f.initialized.size(), 1u);
        // Invalid input reports kInvalidArg once through onInitialized, with no attempt made.
        EXPECT_EQ(f.initialized[0], std::make_pair(false, kInvalidArg));
    }
}

TEST(HostInitialize, PrivateRuntimeBesideTheExecutable) {
    const std::u16string privateFolder = Path(u"/opt/player", u"WebView2Runtime");
    const std::u16string browser = Path(privateFolder, u"msedgewebview2.exe");
    struct Case {
        const char* name;
        bool folder;
        bool browserIsFile;
        std::optional<std::u16string> version;
        bool fixed;
    };
    // The private runtime is used only with its folder, a browser file and a non-empty version.
    // Every incomplete case falls back to the installed runtime and kBase.
    const Case cases[] = {
        {"complete", true, true, u"120.0.1", true},
        {"no browser file", true, false, u"120.0.1", false},
        {"version query fails", true, true, std::nullopt, false},
        {"empty version", true, true, u"", false},
        {"no folder", false, true, u"120.0.1", false},
    };
    for (const auto& c : cases) {
        HostFixture f;
        if (c.folder) f.platform.directories.insert(privateFolder);
        if (c.browserIsFile) f.platform.files.insert(browser);
        // In the no-folder case this version exists but must go unused.
        f.platform.versions[privateFolder] = c.version;
        ASSERT_TRUE(f.Init()) << c.name;
        const auto& options = f.platform.environmentRequests[0];
        if (c.fixed) {
            EXPECT_EQ(options.userDataFolder, kRoot + u"_Fixed_Env6") << c.name;
            EXPECT_EQ(options.browserFolder, privateFolder) << c.name;
            EXPECT_EQ(f.platform.variables[u"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"], privateFolder);
            EXPECT_EQ(f.host->statusText, Engine() + u" initialized with Fixed 120.0.1; userData=" +
                                              kRoot + u"_Fixed_Env6");
        } else {
            EXPECT_EQ(options.userDataFolder, kBase) << c.name;
            EXPECT_EQ(options.browserFolder, u"") << c.name;
            EXPECT_EQ(f.platform.variables.count(u"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"), 0u);
        }
    }
    // A failing browser-folder override decides the attempt.
    HostFixture f;
    f.platform.directories.insert(privateFolder);
    f.platform.files.insert(browser);
    f.platform.versions[privateFolder] = u"120.0.1";
    // Only the private runtime sets this variable, so its failure decides the attempt while the
    // status still names Fixed 120.0.1.
    f.platform.failingVariables.insert(u"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    EXPECT_FALSE(f.Init());
    EXPECT_NE(f.host->statusText.find(u"at SetBrowserFolderOverride; last="), std::u16string::npos);
    EXPECT_NE(f.host->statusText.find(u"runtime=Fixed 120.0.1; lastUserData="),
              std::u16string::npos);
}

TEST(HostInitialize, QuitDuringInitializationIsDeliveredAgain) {
    HostFixture f;
    f.platform.quitOnPump = 2;  // after the environment, while the controller is pending
    f.platform.quitExitCode = 7;
    EXPECT_FALSE(f.Init(3));  // a quit ends every attempt the same way
    EXPECT_EQ(f.host->lastResult, kAbort);
    // rfind at position 0 tests that the status starts with this text, so the quit is recorded as
    // the first failure.
    EXPECT_EQ(f.host->statusText.rfind(Engine() + u" initialization failed. First=0x80004004 at "
                                                  u"ApplicationQuitDuringInitialization; last=",
                                       0),
              0u);
    ASSERT_FALSE(f.platform.postedQuits.empty());
    // The host posts the quit again with the captured exit code 7, so the application's own loop
    // still ends.
    EXPECT_EQ(f.platform.postedQuits[0], 7);
    // The controller that completes afterwards belongs to nobody and is closed.
    f.platform.DrainPending();
    EXPECT_EQ(f.host->webView, nullptr);
    // Every controller created during the attempts is closed once, including the one that only
    // completed now.
    for (const auto& controller : f.platform.controllers) EXPECT_EQ(controller->log.closes, 1);
}

TEST(HostShutdown, RunsOnceAndWaitsOnlyWithSomethingToWaitFor) {
    HostFixture f;
    ASSERT_TRUE(f.Init());
    auto controller = f.platform.controllers.back();
    auto environment = f.platform.environments.back();
    // Firing the exit handler marks the browser as ended before Shutdown, which the wait records
    // as exitedAtStart.
    environment->exitHandler();  // the browser already ended
    f.host->Shutdown(5000);
    // The second call closes nothing more and adds no wait.
    f.host->Shutdown(5000);
    EXPECT_EQ(controller->log.closes, 1);
    ASSERT_EQ(f.platform.waits.size(), 1u);
    // The wait targets the fake's browser process and uses the timeout passed to Shutdown.
    EXPECT_EQ(f.platform.waits[0].processId, 4711u);
    EXPECT_TRUE(f.platform.waits[0].exitedAtStart);
    EXPECT_EQ(f.platform.waits[0].timeoutMs, 5000);
    // The host removes the exit handler it registered, under the token the fake gave out.
    EXPECT_EQ(environment->removedTokens, std::vector<std::uint64_t>{77});
    EXPECT_EQ(f.host->webView, nullptr);
    EXPECT_EQ(f.host->environment, nullptr);

    // A host that never got an environment has nothing to wait for.
    HostFixture failed;
    AttemptScript script;
    script.environmentResult = kFail;
    failed.platform.scripts = {script};
    EXPECT_FALSE(failed.Init());
    // An attempt that failed before having an environment never waits for a browser.
    EXPECT_TRUE(failed.platform.waits.empty());
    // Destruction after a shutdown does not shut down again.
    f.host.reset();
    EXPECT_EQ(controller->log.closes, 1);
}

TEST(HostOperations, DoNothingOnAFailedHost) {
    HostFixture f;
    AttemptScript script;
    script.filterResult = kFail;  // the web view existed, then the attempt failed
    f.platform.scripts = {script};
    ASSERT_FALSE(f.Init());
    auto& view = f.View();
    auto& controller = *f.platform.controllers.back();
    // Counted after the failed attempt, so any layout call made afterwards would show up.
    const auto boundsBefore = controller.log.bounds.size();
    view.canGoBack = true;
    f.host->Navigate(u"https://school.tavlinapp.io/");
    f.host->Navigate(u"https://example.org/");
    f.host->NavigateToString(u"<p>x</p>");
    f.host->AddDocumentCreatedScript(u"1");
    f.host->ApplyPageSettings();
    f.host->GoBack();
    f.host->Reload();
    f.host->Resize(10, 10);
    f.host->RefreshLayout();
    f.host->SetVisible(true);
    f.host->NotifyParentWindowMoved();
    f.host->PostWebMessageAsJson(u"{}");
    EXPECT_TRUE(view.log.navigations.empty());
    // No navigation of any kind goes out, whether to the portal host or elsewhere.
    EXPECT_TRUE(view.log.headerNavigations.empty());
    EXPECT_TRUE(view.log.htmlNavigations.empty());
    EXPECT_EQ(view.log.scripts.size(), 1u);  // only the guard of the failed attempt
    EXPECT_TRUE(view.log.settings.empty());
    EXPECT_EQ(view.log.goBacks + view.log.reloads, 0);
    EXPECT_EQ(controller.log.bounds.size(), boundsBefore);
    EXPECT_TRUE(controller.log.visible.empty());
    EXPECT_EQ(controller.log.parentMoves, 0);
    EXPECT_TRUE(view.log.postedJson.empty());
}

TEST(HostOperations, LayoutAndSettings) {
    HostFixture f;
    ASSERT_TRUE(f.Init());
    auto& controller = *f.platform.controllers.back();
    // A zero width is ignored, so only the 640×480 resize adds to the one bound set at
    // initialization.
    f.host->Resize(0, 50);
    f.host->Resize(640, 480);
    ASSERT_EQ(controller.log.bounds.size(), 2u);
    EXPECT_EQ(controller.log.bounds[1].right, 640);
    // RefreshLayout sets the bounds again, shows the control and tells it that the parent moved.
    f.host->RefreshLayout();
    EXPECT_EQ(controller.log.bounds.size(), 3u);
    EXPECT_EQ(controller.log.visible, std::vector<bool>{true});
    EXPECT_EQ(controller.log.parentMoves, 1);
    f.platform.minimized = true;
    // While the fake reports the parent minimized, RefreshLayout skips the parent-moved notice.
    f.host->RefreshLayout();
    EXPECT_EQ(controller.log.parentMoves, 1);

    f.host->ApplyPageSettings();
    ASSERT_EQ(f.View().log.settings.size(), 1u);
    const PageSettings& s = f.View().log.settings[0];
    // Page settings switch off developer tools, default context menus, status bar, zoom control
    // and browser accelerator keys, and turn on the full PDF toolbar.
    EXPECT_FALSE(s.devToolsEnabled || s.defaultContextMenusEnabled || s.statusBarEnabled ||
                 s.zoomControlEnabled || s.browserAcceleratorKeysEnabled);
    EXPECT_TRUE(s.pdfToolbarFull);

    // GoBack does nothing unless the view reports that it can go back.
    f.host->GoBack();
    EXPECT_EQ(f.View().log.goBacks, 0);
    f.View().canGoBack = true;
    f.host->GoBack();
    EXPECT_EQ(f.View().log.goBacks, 1);
}

TEST(HostNavigate, IdentityOnPlatformHostsOnly) {
    struct Case {
        const char16_t* url;
        bool identityAvailable;
        const char* expected;  // "identity", "plain" or "none"
    };
    // Identity headers go only with https to the portal host or with http to localhost. Plain http
    // to the portal host, or the portal without identity, is not navigated at all. Other hosts get
    // a plain navigation either way.
    const Case cases[] = {
        {u"https://school.tavlinapp.io/lesson", true, "identity"},
        {u"http://localhost:8080/", true, "identity"},
        {u"https://example.org/", true, "plain"},
        {u"http://school.tavlinapp.io/", true, "none"},  // plain http to a platform host
        {u"https://school.tavlinapp.io/", false, "none"},
        {u"https://example.org/", false, "plain"},
    };
    for (const auto& c : cases) {
        HostFixture f;
        if (!c.identityAvailable) f.identity.reset();
        ASSERT_TRUE(f.Init());
        f.host->Navigate(c.url);
        const auto& log = f.View().log;
        const std::string expected = c.expected;
        EXPECT_EQ(log.headerNavigations.size(), expected == "identity" ? 1u : 0u) << ToUtf8(c.url);
        EXPECT_EQ(log.navigations.size(), expected == "plain" ? 1u : 0u) << ToUtf8(c.url);
        if (expected == "identity") {
            // The identity arrives as the exact seven pairs, in order.
            EXPECT_EQ(log.headerNavigations[0].second, SevenPairs());
        }
    }
}

TEST(HostHandlers, ForwardEventsToTheWindow) {
    HostFixture f;
    std::vector<std::u16string> messages;
    std::vector<std::pair<bool, int>> completions;
    f.host->onWebMessage = [&](const std::u16string& m) { messages.push_back(m); };
    f.host->onNavigationCompleted = [&](bool ok, int status) {
        completions.emplace_back(ok, status);
    };
    // The window's handler decides cancel; an exception it throws must not escape the host's
    // handler.
    f.host->onNavigationStarting = [](const std::u16string& uri, bool& cancel) {
        cancel = uri.find(u"blocked") != std::u16string::npos;
        if (uri.find(u"throw") != std::u16string::npos) throw std::runtime_error("window fault");
    };
    ASSERT_TRUE(f.Init());
    auto& h = f.View().handlers;

    bool cancel = false;
    h.navigationStarting(u"https://example.org/ok", cancel);
    EXPECT_FALSE(cancel);
    h.navigationStarting(u"https://example.org/blocked", cancel);
    EXPECT_TRUE(cancel);
    cancel = false;
    EXPECT_NO_THROW(h.navigationStarting(u"https://example.org/throw", cancel));

    // The window gets the string form of a message when there is one, otherwise its JSON.
    h.webMessageReceived({std::u16string(u"requestPrint"), u"\"requestPrint\"", {}});
    h.webMessageReceived({std::nullopt, u"{\"a\":1}", {}});
    EXPECT_EQ(messages, (std::vector<std::u16string>{u"requestPrint", u"{\"a\":1}"}));
    // An exception thrown by the window's message handler is swallowed too.
    f.host->onWebMessage = [](const std::u16string&) { throw 1; };
    EXPECT_NO_THROW(h.webMessageReceived({std::u16string(u"x"), u"\"x\"", {}}));

    h.navigationCompleted(true, web_error::kTimeout);
    h.navigationCompleted(false, web_error::kCannotConnect);
    // A completed navigation reports status 0 whatever code comes with it; a failed one passes its
    // code, here kCannotConnect arriving as 12.
    EXPECT_EQ(completions, (std::vector<std::pair<bool, int>>{{true, 0}, {false, 12}}));

    // The handler answers true for a certificate error.
    EXPECT_TRUE(h.serverCertificateErrorDetected(u"https://expired.example/"));
}

TEST(HostHandlers, FailedLoadsAndStoppedPagesShowTheErrorPageWithRetry) {
    HostFixture f;
    f.host->showLoadErrors = true;
    int shownAgain = 0;
    std::vector<std::u16string> messages;
    f.host->onWebMessage = [&](const std::u16string& m) { messages.push_back(m); };
    ASSERT_TRUE(f.Init());
    auto& view = f.View();
    auto& h = view.handlers;

    // A refused or stopped navigation changes nothing; a real failure shows the page.
    h.navigationFailed(u"https://school.tavlinapp.io/home", web_error::kOperationCanceled);
    EXPECT_TRUE(view.log.htmlNavigations.empty());
    h.navigationFailed(u"https://school.tavlinapp.io/home", web_error::kCannotConnect);
    ASSERT_EQ(view.log.htmlNavigations.size(), 1u);
    // The error page names the host that failed.
    EXPECT_NE(view.log.htmlNavigations[0].find(u"school.tavlinapp.io"), std::u16string::npos);
    // Retry navigates to the failed address again, with the identity; the window never sees it.
    h.webMessageReceived({std::u16string(kRetryMessage), u"\"tavlin_retry\"", u""});
    ASSERT_EQ(view.log.headerNavigations.size(), 1u);
    EXPECT_EQ(view.log.headerNavigations[0].first, u"https://school.tavlinapp.io/home");
    EXPECT_TRUE(messages.empty());

    // The page's process ends: shown again by itself once, then the error page (the fake
    // clock stands still); Retry shows the content again the window's way.
    h.pageProcessEnded(u"https://school.tavlinapp.io/lesson");
    EXPECT_EQ(view.log.reloads, 1);
    f.host->onShowContentAgain = [&] { ++shownAgain; };
    h.pageProcessEnded(u"https://school.tavlinapp.io/lesson");
    EXPECT_EQ(shownAgain, 0);
    ASSERT_EQ(view.log.htmlNavigations.size(), 2u);
    EXPECT_NE(view.log.htmlNavigations[1].find(u"stopped working"), std::u16string::npos);
    h.webMessageReceived({std::u16string(kRetryMessage), u"\"tavlin_retry\"", u""});
    EXPECT_EQ(shownAgain, 1);
    // Content the window found unreachable: Retry also goes the window's way.
    f.host->ShowContentUnreachable(u"https://www.youtube.com/embed/x");
    ASSERT_EQ(view.log.htmlNavigations.size(), 3u);
    EXPECT_NE(view.log.htmlNavigations[2].find(u"www.youtube.com"), std::u16string::npos);
    h.webMessageReceived({std::u16string(kRetryMessage), u"\"tavlin_retry\"", u""});
    EXPECT_EQ(shownAgain, 2);
    // Still only the first Retry's header navigation; the later Retries went through the window.
    EXPECT_EQ(view.log.headerNavigations.size(), 1u);

    // Without the switch (host tests, tools) nothing of this happens.
    f.host->showLoadErrors = false;
    // With showLoadErrors off, a failed load shows no page and Retry reaches the window as an
    // ordinary message.
    h.navigationFailed(u"https://a.example/", web_error::kTimeout);
    h.webMessageReceived({std::u16string(kRetryMessage), u"\"tavlin_retry\"", u""});
    EXPECT_EQ(view.log.htmlNavigations.size(), 3u);
    EXPECT_EQ(messages, std::vector<std::u16string>{kRetryMessage});
}

TEST(HostHandlers, PermissionsAndNewWindows) {
    HostFixture f;
    ASSERT_TRUE(f.Init());
    auto& h = f.View().handlers;
    struct Case {
        PermissionKind kind;
        const char16_t* uri;
        PermissionState expected;
    };
    // Camera and microphone are allowed on the portal host, the second listed host and http
    // localhost, and denied elsewhere and for an empty address. Other kinds stay kDefault on any
    // host.
    const Case cases[] = {
        {PermissionKind::kCamera, u"https://school.tavlinapp.io/live", PermissionState::kAllow},
        {PermissionKind::kMicrophone, u"https://zoom.us/j/1", PermissionState::kAllow},
        {PermissionKind::kCamera, u"http://localhost:9000/", PermissionState::kAllow},
        {PermissionKind::kCamera, u"https://example.org/", PermissionState::kDeny},
        {PermissionKind::kMicrophone, u"", PermissionState::kDeny},
        {PermissionKind::kOther, u"https://school.tavlinapp.io/", PermissionState::kDefault},
        {PermissionKind::kUnknown, u"https://example.org/", PermissionState::kDefault},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.permissionRequested(c.kind, c.uri), c.expected) << ToUtf8(c.uri);

    // New windows open in the same view: https to the portal host with identity headers, other
    // hosts plainly, and plain http to the portal host not at all.
    h.newWindowRequested(u"https://school.tavlinapp.io/popup");
    h.newWindowRequested(u"https://example.org/popup");
    h.newWindowRequested(u"http://school.tavlinapp.io/popup");
    ASSERT_EQ(f.View().log.headerNavigations.size(), 1u);
    EXPECT_EQ(f.View().log.headerNavigations[0].first, u"https://school.tavlinapp.io/popup");
    EXPECT_EQ(f.View().log.navigations, std::vector<std::u16string>{u"https://example.org/popup"});
}

TEST(HostRequestFilter, SendsFreshDataOnlyWhenItChanged) {
    HostFixture f;
    f.host->identityOnTenantDocuments = true;
    // Each navigation start moves the portal to the starting address, so the host's next filter
    // check sees a changed portal.
    f.host->onNavigationStarting = [&](const std::u16string& uri, bool&) { f.portal = uri; };
    ASSERT_TRUE(f.Init());
    auto& view = f.View();
    ASSERT_EQ(view.log.filters.size(), 1u);
    // The flag set before Init is carried in the first filter.
    EXPECT_TRUE(view.log.filters[0].identityOnTenantDocuments);

    // With portal, identity and rules unchanged, navigating sends no new filter.
    f.host->Navigate(u"https://example.org/");  // nothing changed
    EXPECT_EQ(view.log.filters.size(), 1u);

    bool cancel = false;
    // The host reads the portal after the window's handler has run, sees the new address and sends
    // a fresh filter.
    view.handlers.navigationStarting(u"https://tenant.example.com", cancel);
    ASSERT_EQ(view.log.filters.size(), 2u);
    EXPECT_EQ(view.log.filters[1].portalAddress, u"https://tenant.example.com");

    RequestHeaderRule rule;
    rule.name = "x-client-type";
    rule.value = "desktop";
    // New header rules send a filter; passing the same rules again sends none.
    f.host->SetRequestHeaderRules({rule});
    ASSERT_EQ(view.log.filters.size(), 3u);
    EXPECT_EQ(view.log.filters[2].headerRules, std::vector<RequestHeaderRule>{rule});
    f.host->SetRequestHeaderRules({rule});
    EXPECT_EQ(view.log.filters.size(), 3u);
}

TEST(HostLifetime, LateCompletionsAfterDestructionAreHarmless) {
    FakePlatform platform;
    platform.versions[u""] = u"1";
    // The fake quits on the first pump, so the only attempt ends while its environment is still
    // pending.
    platform.quitOnPump = 1;
    auto host = std::make_unique<WebViewHost>(platform, IdentitySource{});
    host->identitySource = [] { return std::optional<std::vector<HeaderPair>>(); };
    EXPECT_FALSE(host->Initialize(kParent, kRoot, 1));
    host.reset();
    // Completions the fake still held arrive after the host is gone; they must not throw or lead
    // to a controller.
    EXPECT_NO_THROW(platform.DrainPending());
    EXPECT_TRUE(platform.controllers.empty());
}

}  // namespace
