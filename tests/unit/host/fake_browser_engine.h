/*
 * Stands in for the browser engine so host code runs without a real browser. CreateEnvironment on
 * FakePlatform queues a completion; running it makes a FakeEnvironment holding the same
 * AttemptScript. That environment's CreateController queues another completion, which builds a
 * FakeController with a FakeWebView. Tests read the public log and record fields, and can call
 * stored handlers such as the exit handler or the web view's event handlers to mimic engine
 * events.
 */
#pragma once
// A scripted browser engine for unit tests of the browser host: each environment creation
// follows one AttemptScript, completions queue up and run one per PumpOnce, and every call the
// host makes is recorded.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/browser_engine.h"

namespace fake {

using namespace WebView;

// How one attempt's asynchronous creation goes.
struct AttemptScript {
    // A failed call code is returned at once and nothing is queued; the result field is what the
    // queued completion reports.
    HResult environmentCall = kOk;
    HResult environmentResult = kOk;
    // The completion hands over a null environment together with environmentResult.
    bool environmentNull = false;
    // The same pair of codes for CreateController on the environment this attempt creates.
    HResult controllerCall = kOk;
    HResult controllerResult = kOk;
    bool controllerNull = false;
    // Leaves the controller without a web view, so CoreWebView returns null.
    bool webViewNull = false;
    // Copied into the created web view and returned by its SetRequestFilter.
    HResult filterResult = kOk;
    // When false, AddBrowserProcessExited returns token 0 and keeps no handler.
    bool exitEventSupported = true;
};

// Every call a FakeWebView received, kept in call order for each kind.
struct WebViewLog {
    std::vector<std::u16string> navigations;
    std::vector<std::pair<std::u16string, std::vector<HeaderPair>>> headerNavigations;
    std::vector<std::u16string> htmlNavigations;
    std::vector<std::u16string> scripts;
    std::vector<RequestFilterSettings> filters;
    std::vector<PageSettings> settings;
    std::vector<std::u16string> postedJson;
    int goBacks = 0;
    int reloads = 0;
};

class FakeWebView : public BrowserWebView {
public:
    WebViewLog log;
    WebViewEventHandlers handlers;
    // Returned by every SetRequestFilter; the settings are logged either way.
    HResult filterResult = kOk;
    bool canGoBack = false;
    // Returned by BrowserProcessId, so wait records can be compared against it.
    std::uint32_t processId = 4711;

    void Navigate(const std::u16string& uri) override { log.navigations.push_back(uri); }
    HResult NavigateWithHeaders(const std::u16string& uri,
                                const std::vector<HeaderPair>& headers) override {
        log.headerNavigations.emplace_back(uri, headers);
        return kOk;
    }
    void NavigateToString(const std::u16string& html) override {
        log.htmlNavigations.push_back(html);
    }
    HResult AddScriptToExecuteOnDocumentCreated(const std::u16string& script) override {
        log.scripts.push_back(script);
        return kOk;
    }
    bool CanGoBack() override { return canGoBack; }
    void GoBack() override { ++log.goBacks; }
    void Reload() override { ++log.reloads; }
    void ApplySettings(const PageSettings& settings) override { log.settings.push_back(settings); }
    void PostWebMessageAsJson(const std::u16string& json) override {
        log.postedJson.push_back(json);
    }
    // String messages are dropped; only JSON posts are logged.
    void PostWebMessageAsString(const std::u16string&) override {}
    // Keeps the host's handlers so a test can call them as if the engine fired an event.
    void SetEventHandlers(WebViewEventHandlers h) override { handlers = std::move(h); }
    HResult SetRequestFilter(const RequestFilterSettings& settings) override {
        log.filters.push_back(settings);
        return filterResult;
    }
    // Calls the completion with success before returning, not later through the queue.
    void PrintToPrinter(const std::u16string&,
                        std::function<void(HResult, PrintStatus)> completed) override {
        completed(kOk, PrintStatus::kSucceeded);
    }
    std::uint32_t BrowserProcessId() override { return processId; }
};

// Bounds and visibility keep every value in order; background and external drop keep only the last
// value and stay empty when never set.
struct ControllerLog {
    std::vector<Bounds> bounds;
    std::vector<bool> visible;
    int closes = 0;
    int parentMoves = 0;
    std::optional<Color> background;
    std::optional<bool> externalDrop;
};

class FakeController : public BrowserController {
public:
    ControllerLog log;
    std::shared_ptr<FakeWebView> view;
    // Last bounds passed to SetBounds, which GetBounds returns.
    Bounds current;

    std::shared_ptr<BrowserWebView> CoreWebView() override { return view; }
    void Close() override { ++log.closes; }
    Bounds GetBounds() override { return current; }
    void SetBounds(const Bounds& b) override {
        current = b;
        log.bounds.push_back(b);
    }
    void SetVisible(bool v) override { log.visible.push_back(v); }
    void NotifyParentWindowPositionChanged() override { ++log.parentMoves; }
    void SetDefaultBackgroundColor(const Color& c) override { log.background = c; }
    void SetAllowExternalDrop(bool allow) override { log.externalDrop = allow; }
};

// Declared ahead because FakeEnvironment holds a FakePlatform reference while FakePlatform stores
// FakeEnvironment objects.
class FakePlatform;

class FakeEnvironment : public BrowserEnvironment {
public:
    // The platform is held by reference and must outlive the environment; the script is a copy.
    FakeEnvironment(FakePlatform& platform, AttemptScript script)
        : platform_(platform), script_(script) {}
    HResult CreateController(ParentWindow parent, ControllerCompleted completed) override;
    // Keeps only the latest handler and returns the fixed token 77.
    std::uint64_t AddBrowserProcessExited(std::function<void()> handler) override {
        if (!script_.exitEventSupported) return 0;
        exitHandler = std::move(handler);
        return 77;
    }
    // Only records the token; the stored handler stays set.
    void RemoveBrowserProcessExited(std::uint64_t token) override {
        removedTokens.push_back(token);
    }

    std::function<void()> exitHandler;
    std::vector<std::uint64_t> removedTokens;

private:
    FakePlatform& platform_;
    AttemptScript script_;
};

// One WaitForBrowserExit call; exitedAtStart is the exit callback's answer at the moment of the
// call.
struct WaitCall {
    std::uint32_t processId;
    bool exitedAtStart;
    int timeoutMs;
};

class FakePlatform : public BrowserPlatform {
public:
    // Behaviour
    std::vector<AttemptScript> scripts;  // one per environment creation; default when missing
    std::u16string executableFolder = u"/opt/player";
    std::set<std::u16string> directories;
    std::set<std::u16string> files;
    std::map<std::u16string, std::optional<std::u16string>> versions;  // by folder ("" installed)
    // Results by path for CreateFolder and WriteTestFile; unlisted paths succeed.
    std::map<std::u16string, HResult> createFolderResults;
    std::map<std::u16string, HResult> writeTestResults;
    // Names for which SetEnvironmentVariable fails without recording anything.
    std::set<std::u16string> failingVariables;
    // IsWindow also needs a non-null handle.
    bool parentIsWindow = true;
    bool minimized = false;
    Bounds clientRect{0, 0, 800, 600};
    // PumpOnce number (1-based) that reports a quit or a loop error instead of dispatching.
    int quitOnPump = 0;
    int quitExitCode = 0;
    // Pump number that reports pumpError; a quit scheduled for the same number wins because it is
    // checked first.
    int errorOnPump = 0;
    HResult pumpError = kFail;

    // Records
    std::vector<EnvironmentOptions> environmentRequests;
    // Last value per name; variableOrder keeps every successful set in order, repeats included.
    std::map<std::u16string, std::u16string> variables;
    std::vector<std::u16string> variableOrder;
    std::vector<int> postedQuits;
    std::vector<WaitCall> waits;
    std::vector<std::shared_ptr<FakeEnvironment>> environments;
    std::vector<std::shared_ptr<FakeController>> controllers;
    int pumps = 0;
    int wakes = 0;
    // Returned by ControllerCreationPauseMs; SleepMs only records the value and never waits.
    int controllerPauseMs = 100;
    std::vector<int> sleeps;
    // Set by PostQuit and cleared by the next PumpOnce.
    std::optional<int> quitPending;
    // Queued completions, run first in, first out by PumpOnce or DrainPending.
    std::deque<std::function<void()>> pending;

    // An unlisted folder yields no version; a listed folder may still map to an empty optional,
    // which also means none.
    std::optional<std::u16string> AvailableBrowserVersion(const std::u16string& folder) override {
        const auto found = versions.find(folder);
        if (found == versions.end()) return std::nullopt;
        return found->second;
    }

    // The options are logged before the call result is checked, so a refused attempt still uses up
    // its script. Attempt n always follows scripts[n]. The completion captures this, so the
    // platform must outlive its queue.
    HResult CreateEnvironment(const EnvironmentOptions& options,
                              EnvironmentCompleted completed) override {
        environmentRequests.push_back(options);
        const AttemptScript script = ScriptFor(environmentRequests.size() - 1);
        if (Failed(script.environmentCall)) return script.environmentCall;
        pending.push_back([this, script, completed] {
            if (script.environmentNull) {
                completed(script.environmentResult, nullptr);
                return;
            }
            auto environment = std::make_shared<FakeEnvironment>(*this, script);
            environments.push_back(environment);
            completed(script.environmentResult, environment);
        });
        return kOk;
    }

    // Attempts past the end of scripts get the default script, in which every step succeeds and
    // the exit event is supported.
    AttemptScript ScriptFor(std::size_t index) const {
        return index < scripts.size() ? scripts[index] : AttemptScript{};
    }

    std::u16string ExecutableFolder() override { return executableFolder; }
    bool IsDirectory(const std::u16string& path) override { return directories.count(path) > 0; }
    bool IsFile(const std::u16string& path) override { return files.count(path) > 0; }
    HResult CreateFolder(const std::u16string& path) override {
        const auto found = createFolderResults.find(path);
        return found == createFolderResults.end() ? kOk : found->second;
    }
    HResult WriteTestFile(const std::u16string& folder) override {
        const auto found = writeTestResults.find(folder);
        return found == writeTestResults.end() ? kOk : found->second;
    }
    bool SetEnvironmentVariable(const std::u16string& name, const std::u16string& value) override {
        if (failingVariables.count(name)) return false;
        variables[name] = value;
        variableOrder.push_back(name);
        return true;
    }
    // Fixed process id and clock values keep the recorded data the same on every run.
    std::uint32_t CurrentProcessId() override { return 4242; }
    std::uint64_t TickCount64() override { return 99; }
    void SleepMs(int milliseconds) override { sleeps.push_back(milliseconds); }
    int ControllerCreationPauseMs() override { return controllerPauseMs; }

    bool IsWindow(ParentWindow parent) override { return parentIsWindow && parent.handle; }
    bool IsMinimized(ParentWindow) override { return minimized; }
    Bounds ClientRect(ParentWindow) override { return clientRect; }

    // Checks run in order: a posted quit, then the scripted quit pump, then the scripted error
    // pump, then one queued completion. The counter is raised first, so the first call is pump 1.
    // A dispatched completion returns a default PumpResult.
    PumpResult PumpOnce() override {
        ++pumps;
        if (quitPending) {
            const int code = *quitPending;
            quitPending.reset();
            return {PumpOutcome::kQuit, code, kOk};
        }
        if (pumps == quitOnPump) return {PumpOutcome::kQuit, quitExitCode, kOk};
        if (pumps == errorOnPump) return {PumpOutcome::kError, 0, pumpError};
        // A real loop would block forever here; report it so that a test cannot hang.
        if (pending.empty()) return {PumpOutcome::kError, 0, static_cast<HResult>(0x8FFF0001u)};
        auto next = std::move(pending.front());
        pending.pop_front();
        next();
        return {};
    }
    // Like a posted quit message: the next PumpOnce sees it.
    void PostQuit(int exitCode) override {
        postedQuits.push_back(exitCode);
        quitPending = exitCode;
    }
    void WakeLoop(ParentWindow) override { ++wakes; }
    // Never waits: it asks the exit callback once and records the answer with the arguments.
    void WaitForBrowserExit(std::uint32_t processId, const std::function<bool()>& exited,
                            int timeoutMs) override {
        waits.push_back({processId, exited(), timeoutMs});
    }

    // Runs every queued completion (late handlers after Initialize returned).
    void DrainPending() {
        // The queue is checked again after each completion, so a controller creation queued from
        // an environment completion also runs in the same drain.
        while (!pending.empty()) {
            auto next = std::move(pending.front());
            pending.pop_front();
            next();
        }
    }
};

// Copies the platform reference and the script into locals so the queued lambda does not capture
// this. The environment may be gone when the completion runs; the platform is captured by
// reference and must still exist.
inline HResult FakeEnvironment::CreateController(ParentWindow, ControllerCompleted completed) {
    if (Failed(script_.controllerCall)) return script_.controllerCall;
    FakePlatform& platform = platform_;
    const AttemptScript script = script_;
    platform.pending.push_back([&platform, script, completed] {
        if (script.controllerNull) {
            completed(script.controllerResult, nullptr);
            return;
        }
        auto controller = std::make_shared<FakeController>();
        // With webViewNull the controller keeps a null view; otherwise the new view gets the
        // script's filter result.
        if (!script.webViewNull) {
            controller->view = std::make_shared<FakeWebView>();
            controller->view->filterResult = script.filterResult;
        }
        // Recorded before the host's completion runs, so the controller is already in controllers
        // while that completion executes.
        platform.controllers.push_back(controller);
        completed(script.controllerResult, controller);
    });
    return kOk;
}

}  // namespace fake
