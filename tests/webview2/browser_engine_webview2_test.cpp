// The browser host on the WebView2 adapter, with fake COM objects in place of the control.

#include "host/browser_engine_webview2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "fake_webview2.h"
#include "host/print_flow.h"
#include "host/print_results.h"
#include "host/web_view_host.h"

namespace {

using namespace WebView;
using fake::World;

std::vector<HeaderPair> SevenPairs() {
    return {{"desktop-app", "true"},  {"x-desktop-key", "KEY"}, {"x-desktop-name", "NAME"},
            {"x-dk-a1f9", "KEY"},     {"x-dn-93xz", "NAME"},    {"x-desktop-app", "1"},
            {"x-tavlin-desktop", "1"}};
}

std::vector<std::pair<std::string, std::string>> SevenSet() {
    std::vector<std::pair<std::string, std::string>> set;
    for (const auto& pair : SevenPairs()) set.emplace_back(pair.name, pair.value);
    return set;
}

std::wstring Wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// A host on the adapter over fake COM objects; the user-data root is a fresh temporary folder.
struct Fixture {
    World world;
    std::unique_ptr<BrowserPlatform> platform;
    std::unique_ptr<WebViewHost> host;
    std::filesystem::path folder;
    std::u16string root;
    std::optional<std::vector<HeaderPair>> identity = SevenPairs();

    Fixture() {
        fake::CurrentWorld() = &world;
        platform = CreateWebView2Platform({&fake::CreateEnvironment, &fake::AvailableVersion});
        host = std::make_unique<WebViewHost>(*platform, IdentitySource{});
        host->portalAddressSource = [] { return std::u16string(u"https://school.example.test"); };
        host->identitySource = [this] { return identity; };
        folder = std::filesystem::temp_directory_path() /
                 ("pelnor-webview2-" + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(GetTickCount64()));
        std::filesystem::create_directories(folder);
        root = (folder / "WebView").u16string();
    }
    ~Fixture() {
        host.reset();
        world.dispatcher.Drain();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        fake::CurrentWorld() = nullptr;
    }
    bool Init(int attempts = 1) {
        return host->Initialize(ParentWindow{world.dispatcher.Window()}, root, attempts);
    }
    fake::FakeWebView& View() { return *world.lastWebView; }

    // Sends one request through the registered filter.
    ComPtr<fake::FakeRequestArgs> Request(
        const std::wstring& uri,
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE) {
        auto args =
            ComPtr<fake::FakeRequestArgs>::Attach(new fake::FakeRequestArgs(world, uri, context));
        EXPECT_EQ(View().webResourceRequested->Invoke(&View(), args.Get()), S_OK);
        return args;
    }
};

TEST(WebView2Adapter, InitializeWiresTheControlOnceInOrder) {
    Fixture f;
    ASSERT_TRUE(f.Init()) << std::string(f.host->statusText.begin(), f.host->statusText.end());

    ASSERT_EQ(f.world.environmentRequests.size(), 1u);
    const auto& request = f.world.environmentRequests[0];
    EXPECT_EQ(request.browserFolder, L"");
    EXPECT_EQ(request.userDataFolder, Wide(f.root + u"_Evergreen_Env6"));
    EXPECT_EQ(request.arguments, Wide(BrowserArguments()));
    EXPECT_EQ(request.targetVersion, kTargetCompatibleBrowserVersion);
    EXPECT_EQ(request.exclusiveAccess, std::optional<BOOL>(TRUE));
    EXPECT_EQ(f.host->statusText, u"WebView2 initialized with Evergreen 120.0.2210.91; userData=" +
                                      f.root + u"_Evergreen_Env6");

    const std::vector<std::string> order = {
        "NavigationStarting",   "WebMessageReceived", "NavigationCompleted",
        "PermissionRequested",  "NewWindowRequested", "ServerCertificateErrorDetected",
        "DocumentScript",       "Filter * context 0", "Filter * context 0 kinds 7",
        "WebResourceRequested",
    };
    EXPECT_EQ(f.View().registrations, order);
    ASSERT_EQ(f.View().scripts.size(), 1u);
    EXPECT_EQ(f.View().scripts[0], Wide(kServiceWorkerGuardScript));

    // Fresh filter data later reaches the same handler without registering anything again.
    f.identity.reset();
    f.host->RefreshRequestFilter();
    EXPECT_EQ(f.View().registrations, order);
    EXPECT_EQ(f.Request(L"https://school.example.test/api")->response->status, 503);
}

TEST(WebView2Adapter, RequestFilterAnswersPrivatelyAndAddsTheIdentityOnlyToPlatformHosts) {
    struct Case {
        const wchar_t* uri;
        int answer;  // 0: the request goes out
        const wchar_t* reason;
        bool identity;
    };
    const Case cases[] = {
        {L"https://school.example.test/lesson", 0, L"", true},
        {L"https://cdn.school.example.test/a.png", 0, L"", true},
        {L"https://elsewhere.example.org/a.png", 0, L"", false},
        {L"HTTP://Cdn.School.Example.Test:8080/a.js", 403, L"HTTPS required", false},
        {L"https://school.example.test/FRONT/SW.JS?v=2", 404, L"Not Found", false},
    };
    Fixture f;
    ASSERT_TRUE(f.Init());
    for (const auto& c : cases) {
        SCOPED_TRACE(fake::Narrow(c.uri));
        const auto args = f.Request(c.uri);
        if (c.answer) {
            ASSERT_TRUE(args->response);
            EXPECT_EQ(args->response->status, c.answer);
            EXPECT_EQ(args->response->reason, c.reason);
            EXPECT_EQ(args->response->headerLines, L"Content-Type: text/plain");
            EXPECT_TRUE(args->request->headers->set.empty());
        } else {
            EXPECT_FALSE(args->response);
            EXPECT_EQ(args->request->headers->set,
                      c.identity ? SevenSet() : decltype(SevenSet()){});
        }
    }
}

TEST(WebView2Adapter, IdentityCarriedOverToAnotherHostIsRemoved) {
    Fixture f;
    ASSERT_TRUE(f.Init());
    // A redirect from a platform host keeps the headers the request had there.
    auto args = ComPtr<fake::FakeRequestArgs>::Attach(
        new fake::FakeRequestArgs(f.world, L"https://elsewhere.example.org/landing",
                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT));
    args->request->headers->present = {{"Accept", "text/html"},
                                       {"X-Desktop-Key", "KEY"},
                                       {"x-secret", "s"},
                                       {"desktop-app", "true"}};
    EXPECT_EQ(f.View().webResourceRequested->Invoke(&f.View(), args.Get()), S_OK);
    EXPECT_EQ(args->request->headers->removed,
              (std::vector<std::string>{"X-Desktop-Key", "x-secret", "desktop-app"}));
    EXPECT_EQ(args->request->headers->present,
              (std::vector<std::pair<std::string, std::string>>{{"Accept", "text/html"}}));
    EXPECT_TRUE(args->request->headers->set.empty());
    EXPECT_FALSE(args->response);
}

TEST(WebView2Adapter, NewWindowIsRefusedAndItsAddressOpensInPlaceUnderTheSameRules) {
    Fixture f;
    ASSERT_TRUE(f.Init());
    auto& view = f.View();

    auto plain = ComPtr<fake::FakeNewWindowArgs>::Attach(
        new fake::FakeNewWindowArgs(f.world, L"https://elsewhere.example.org/pop"));
    EXPECT_EQ(view.newWindowRequested->Invoke(&view, plain.Get()), S_OK);
    EXPECT_TRUE(plain->handled);
    EXPECT_EQ(view.navigations, std::vector<std::wstring>{L"https://elsewhere.example.org/pop"});

    auto platform = ComPtr<fake::FakeNewWindowArgs>::Attach(
        new fake::FakeNewWindowArgs(f.world, L"https://school.example.test/next"));
    EXPECT_EQ(view.newWindowRequested->Invoke(&view, platform.Get()), S_OK);
    EXPECT_TRUE(platform->handled);
    ASSERT_EQ(view.requestNavigations.size(), 1u);
    EXPECT_EQ(view.requestNavigations[0]->uri, L"https://school.example.test/next");
    EXPECT_EQ(view.requestNavigations[0]->method, L"GET");
    EXPECT_EQ(view.requestNavigations[0]->headers->set, SevenSet());

    // Plain http to a platform host goes nowhere.
    auto insecure = ComPtr<fake::FakeNewWindowArgs>::Attach(
        new fake::FakeNewWindowArgs(f.world, L"http://school.example.test/next"));
    view.newWindowRequested->Invoke(&view, insecure.Get());
    EXPECT_TRUE(insecure->handled);
    EXPECT_EQ(view.navigations.size(), 1u);
    EXPECT_EQ(view.requestNavigations.size(), 1u);
}

TEST(WebView2Adapter, PrintGoesToTheNamedPrinterAndEveryOutcomeIsMapped) {
    struct Case {
        const char* name;
        bool environmentHasPrint;
        bool settingsHavePrinter;
        bool viewHasPrint;
        HRESULT errorCode;
        COREWEBVIEW2_PRINT_STATUS status;
        PrintOutcome outcome;
    };
    const Case cases[] = {
        {"sent", true, true, true, S_OK, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED,
         PrintOutcome::kSucceeded},
        {"printer gone", true, true, true, S_OK, COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE,
         PrintOutcome::kPrinterUnavailable},
        {"other status", true, true, true, S_OK, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR,
         PrintOutcome::kUnknownError},
        {"failed call", true, true, true, E_ABORT, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED,
         PrintOutcome::kPrintCallFailed},
        {"no print environment", false, true, true, S_OK, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED,
         PrintOutcome::kNoPrintEnvironment},
        {"no printer name", true, false, true, S_OK, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED,
         PrintOutcome::kNoPrinterNameSetting},
        {"no print api", true, true, false, S_OK, COREWEBVIEW2_PRINT_STATUS_SUCCEEDED,
         PrintOutcome::kNoPrintApi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.world.environmentHasPrint = c.environmentHasPrint;
        f.world.printSettingsHavePrinter = c.settingsHavePrinter;
        f.world.webViewHasPrint = c.viewHasPrint;
        ASSERT_TRUE(f.Init());
        auto& view = f.View();

        RunPrintRequest(f.host->webView, ParentWindow{f.world.dispatcher.Window()},
                        [](ParentWindow) { return std::u16string(u"Office Laser"); });
        const bool printed = c.environmentHasPrint && c.settingsHavePrinter && c.viewHasPrint;
        if (printed) {
            EXPECT_EQ(view.printedTo, L"Office Laser");
            ASSERT_TRUE(view.printCompleted);
            EXPECT_TRUE(view.postedJson.empty());  // nothing before the completion
            view.printCompleted->Invoke(c.errorCode, c.status);
            view.printCompleted->Invoke(c.errorCode, c.status);  // a second call changes nothing
        }
        ASSERT_EQ(view.postedJson.size(), 1u);
        const auto expected = PrintResultMessage(c.outcome);
        EXPECT_EQ(view.postedJson[0], std::wstring(expected.begin(), expected.end()));
    }
}

TEST(WebView2Adapter, EachFailingStepGivesItsStageAndCodeInTheStatusText) {
    struct Case {
        const char* name;
        HRESULT environmentCall;
        HRESULT environmentCallback;
        HRESULT controllerCallback;
        const char16_t* stage;
        const char16_t* code;
    };
    const Case cases[] = {
        {"environment call", E_ACCESSDENIED, S_OK, S_OK, u"CreateEnvironmentCall", u"0x80070005"},
        {"environment callback", S_OK, E_UNEXPECTED, S_OK, u"CreateEnvironmentCallback",
         u"0x8000FFFF"},
        {"controller callback", S_OK, S_OK, E_OUTOFMEMORY, u"CreateControllerCallback",
         u"0x8007000E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.world.environmentCallResults = {c.environmentCall};
        f.world.environmentCallbackResults = {c.environmentCallback};
        f.world.controllerCallbackResults = {c.controllerCallback};
        EXPECT_FALSE(f.Init());
        EXPECT_EQ(FormatHResult(f.host->lastResult), c.code);
        EXPECT_EQ(f.host->statusText, std::u16string(u"WebView2 initialization failed. First=") +
                                          c.code + u" at " + c.stage + u"; last=" + c.code +
                                          u" at " + c.stage +
                                          u"; runtime=Evergreen 120.0.2210.91; lastUserData=" +
                                          f.root + u"_Evergreen_Env6");
        EXPECT_FALSE(f.host->webView);
    }
}

TEST(WebView2Adapter, AFailedAttemptIsRetriedInARecoveryFolder) {
    Fixture f;
    f.world.installedVersion.reset();  // no version known: the kind stands alone
    f.world.environmentCallbackResults = {E_ACCESSDENIED, S_OK};
    ASSERT_TRUE(f.Init(2));
    ASSERT_EQ(f.world.environmentRequests.size(), 2u);
    const std::wstring base = Wide(f.root + u"_Evergreen_Env6");
    EXPECT_EQ(f.world.environmentRequests[0].userDataFolder, base);
    const std::wstring second = f.world.environmentRequests[1].userDataFolder;
    const std::wstring prefix =
        base + L"_Recovery_" + std::to_wstring(GetCurrentProcessId()) + L"_";
    EXPECT_EQ(second.rfind(prefix, 0), 0u) << fake::Narrow(second.c_str());
    EXPECT_EQ(second.substr(second.size() - 2), L"_1");
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(second)));
    EXPECT_EQ(f.host->statusText, u"WebView2 initialized with Evergreen; userData=" +
                                      std::u16string(second.begin(), second.end()));
}

TEST(WebView2Adapter, ShutdownClosesTheControllerThenReleasesViewControllerEnvironment) {
    Fixture f;
    ASSERT_TRUE(f.Init());
    f.world.dispatcher.Drain();
    f.world.log.clear();
    f.host->Shutdown(0);
    const std::vector<std::string> expected = {
        "controller Close",     "released web view",
        "released controller",  "remove BrowserProcessExited 41",
        "released environment",
    };
    EXPECT_EQ(f.world.log, expected);
}

TEST(WebView2Adapter, HandlersKeptByTheControlFindNoHostOnceItIsGone) {
    Fixture f;
    ASSERT_TRUE(f.Init());
    // The control may keep itself and its handlers alive after the host let go of them.
    ComPtr<fake::FakeWebView> keptView(&f.View());
    ComPtr<ICoreWebView2NewWindowRequestedEventHandler> kept(keptView->newWindowRequested.Get());
    f.host.reset();
    auto args = ComPtr<fake::FakeNewWindowArgs>::Attach(
        new fake::FakeNewWindowArgs(f.world, L"https://elsewhere.example.org/late"));
    EXPECT_EQ(kept->Invoke(keptView.Get(), args.Get()), S_OK);
    EXPECT_TRUE(args->handled);
    EXPECT_TRUE(keptView->navigations.empty());
}

}  // namespace
