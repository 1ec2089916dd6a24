// Start-up of the real player program: run modes from the command line, one process per run
// mode, link failures (the service's own message, the diagnostic dialog), the scheme handler
// registration and the exit codes of start-up.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "app/scheme_registration.h"
#include "base/startup_rules.h"
#include "e2e/app/app_e2e_fixture.h"
#include "e2e/app/app_e2e_support.h"
#include "util/text.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

using StartupE2e = AppE2e;

TEST_F(StartupE2e, EveryFormOfLinkOnTheCommandLineOpensThePlayer) {
    const std::string link = MakeLink("lesson-page", service.Origin());
    ASSERT_FALSE(link.empty());
    const std::string payload = link.substr(std::string("pelnor:").size());
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"first-argument", {link}},
        {"upper-case-scheme", {"PELNOR:" + payload}},
        {"empty-first-argument", {"", link}},
    };
    std::size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++runs;
        Player player;
        ASSERT_TRUE(player.Start(sandbox, c.arguments, "player-" + c.name));
        ASSERT_TRUE(
            service.WaitForRequests("GET", "/lessons/intro.html", runs, milliseconds(30000)))
            << player.Log();
        EXPECT_EQ(service.Requests("PUT", "/api/desktop/content").size(), runs);
        const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(15000));
        ASSERT_TRUE(window);
        Screenshot(env(), sandbox.Folder() + "/" + c.name + ".png");
        CloseAndExpectCleanEnd(player, *window, 0);
    }
}

TEST_F(StartupE2e, OneProcessPerRunModeAndTheModesRunSideBySide) {
    const std::string link = MakeLink("lesson-page", service.Origin());
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {link}, "player"));
    const auto playerWindow = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(30000));
    ASSERT_TRUE(playerWindow) << player.Log();
    ASSERT_TRUE(service.WaitForRequests("GET", "/lessons/intro.html", 1, milliseconds(20000)));

    // The init screen runs beside the player.
    Player init;
    ASSERT_TRUE(init.Start(sandbox, {}, "init"));
    const auto initWindow = WaitForWindowOf(init.Pid(), PlayerTitle(), milliseconds(30000));
    ASSERT_TRUE(initWindow) << init.Log();

    // A second process of either mode shows its box, ends with 0 once it is answered, and
    // leaves the first alone.
    const std::vector<std::pair<std::string, std::vector<std::string>>> seconds = {
        {"second-player", {MakeLink("lesson-handout", service.Origin())}},
        {"second-init", {}},
    };
    for (const auto& [name, arguments] : seconds) {
        SCOPED_TRACE(name);
        Player second;
        ASSERT_TRUE(second.Start(sandbox, arguments, name));
        const auto box = FindWindow(env(), ProductName(), milliseconds(20000));
        ASSERT_TRUE(box) << second.Log();
        Screenshot(env(), sandbox.Folder() + "/" + name + "-box.png");
        ASSERT_TRUE(AnswerBox(env(), ProductName(), milliseconds(10000)));
        EXPECT_EQ(second.Wait(milliseconds(10000)), 0);
        EXPECT_TRUE(second.GroupGone(milliseconds(5000)));
    }
    EXPECT_EQ(service.Requests("PUT", "/api/desktop/content").size(), 1u);
    EXPECT_TRUE(player.Running());
    EXPECT_TRUE(init.Running());
    EXPECT_TRUE(WindowExists(env(), *playerWindow));
    EXPECT_TRUE(WindowExists(env(), *initWindow));

    CloseAndExpectCleanEnd(init, *initWindow, 0);
    EXPECT_TRUE(player.Running());
    CloseAndExpectCleanEnd(player, *playerWindow, 0);
}

TEST_F(StartupE2e, TamperedLinkOpensTheDiagnosticDialogWithTheCodeOnTheClipboard) {
    std::string link = MakeLink("lesson-video", service.Origin());
    ASSERT_FALSE(link.empty());
    // One character of the first field's envelope changed on its way.
    const std::size_t at = std::string("pelnor:").size() + 20;
    link[at] = link[at] == 'A' ? 'B' : 'A';
    const CommandResult opened = e2e::Run({BinPath("tavlin-tool"), "link", "open", link});
    ASSERT_NE(opened.exitCode, 0);
    const std::string reason = opened.output.substr(0, opened.output.find('\n'));
    ASSERT_FALSE(reason.empty());
    ASSERT_NE(reason.rfind("server:", 0), 0u);

    Player player;
    ASSERT_TRUE(player.Start(sandbox, {link}, "player"));
    EXPECT_EQ(player.Wait(milliseconds(30000)), 0) << player.Log();
    EXPECT_TRUE(player.GroupGone(milliseconds(5000)));

    const std::string title = "Link Error - خطأ في الرابط";
    const auto dialog = FindWindow(env(), title, milliseconds(20000));
    ASSERT_TRUE(dialog);
    const auto dialogPid = WindowPid(env(), *dialog);
    ASSERT_TRUE(dialogPid);
    // The dialog lives on in a process of its own, and the player never asked for content.
    EXPECT_NE(*dialogPid, player.Pid());
    EXPECT_TRUE(service.Requests("PUT", "/api/desktop/content").empty());

    std::string code;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto r =
                e2e::Run({"xclip", "-o", "-selection", "clipboard"}, env(), milliseconds(3000));
            code = r.output;
            return r.exitCode == 0 && !code.empty();
        },
        milliseconds(10000)));
    const CommandResult read = e2e::Run({BinPath("tavlin-tool"), "diag", "read", code});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_NE(read.output.find("reason=" + reason + "\n"), std::string::npos) << read.output;
    // The dialog page paints its dark background around the code.
    const auto geometry = GetGeometry(env(), *dialog);
    ASSERT_TRUE(geometry);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string path = sandbox.Folder() + "/diagnostic-dialog.png";
            return Screenshot(env(), path) &&
                   ShareOfColour(path, geometry->x, geometry->y, geometry->width, geometry->height,
                                 {26, 26, 46}, 6) > 0.5;
        },
        milliseconds(15000)));

    ASSERT_TRUE(RequestClose(env(), *dialog));
    EXPECT_TRUE(
        WaitUntil([&] { return kill(*dialogPid, 0) != 0 && errno == ESRCH; }, milliseconds(10000)));
}

TEST_F(StartupE2e, ContentTheServiceRefusesShowsItsMessageAndEndsWithOne) {
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {MakeLink("withdrawn-lesson", service.Origin())}, "player"));
    const std::string caption = ProductName() + " - خطأ";
    ASSERT_TRUE(FindWindow(env(), caption, milliseconds(30000))) << player.Log();
    EXPECT_EQ(service.Requests("PUT", "/api/desktop/content").size(), 1u);
    Screenshot(env(), sandbox.Folder() + "/refused.png");
    ASSERT_TRUE(AnswerBox(env(), caption, milliseconds(10000)));
    EXPECT_EQ(player.Wait(milliseconds(10000)), 1);
    EXPECT_TRUE(player.GroupGone(milliseconds(5000)));
}

// True once the process has ended (gone, or a zombie nobody has reaped yet).
bool ProcessEnded(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A copy of the program in a folder whose name has spaces and quotes.
std::string CopyProgramTo(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path bin = PELNOR_BIN_DIR;
    for (const char* name : {"pelnor", "tavlin-dialog"})
        fs::copy_file(bin / name, fs::path(folder) / name, fs::copy_options::overwrite_existing,
                      error);
    for (const char* name : {"resources", "web-extensions"})
        fs::copy(bin / name, fs::path(folder) / name,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return (fs::path(folder) / "pelnor").string();
}

// Starts a program with a link the way the desktop does and waits for the player window of the
// given program; closes it and waits until that player has ended.
void OpenLinkAndExpectPlayer(const Env& env, const DemoService& service,
                             const std::vector<std::string>& opener, const std::string& program,
                             const std::string& logPath, std::size_t lessonRequests) {
    Process process;
    ASSERT_TRUE(process.Start(opener, env, logPath));
    ASSERT_TRUE(
        service.WaitForRequests("GET", "/lessons/intro.html", lessonRequests, milliseconds(30000)))
        << process.Log();
    const auto window = FindWindow(env, AnyWindowTitlePattern(), milliseconds(15000));
    ASSERT_TRUE(window);
    const auto pid = WindowPid(env, *window);
    ASSERT_TRUE(pid);
    std::error_code error;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe", error), fs::path(program));
    ASSERT_TRUE(RequestClose(env, *window));
    EXPECT_TRUE(WaitUntil([&] { return ProcessEnded(*pid); }, milliseconds(15000)));
}

TEST_F(StartupE2e, EveryStartRegistersTheSchemeHandlerThatOpensDemoLinks) {
    // A copy of the program in a folder whose name has spaces and quotes registers itself.
    const std::string copy = CopyProgramTo(sandbox.Folder() + "/my \"player's\" copy");
    ASSERT_TRUE(fs::exists(copy));
    // Any start registers the handler, even one that ends with a link error.
    const std::string caption = ProductName() + " - خطأ";
    {
        Process first;
        ASSERT_TRUE(first.Start({copy, MakeLink("withdrawn-lesson", service.Origin())}, env(),
                                sandbox.Folder() + "/copy-first.log"));
        ASSERT_TRUE(AnswerBox(env(), caption, milliseconds(30000))) << first.Log();
        EXPECT_EQ(first.Wait(milliseconds(10000)), 1);
    }
    const std::string entryName = SchemeDesktopFileName("pelnor");
    const std::string entryPath = sandbox.DataHome() + "/applications/" + entryName;
    const std::string entry = ReadFile(entryPath);
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/pelnor"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec=" + QuoteDesktopExecArgument(copy) + " %u"), std::string::npos)
        << entry;
    const CommandResult query =
        e2e::Run({"xdg-mime", "query", "default", "x-scheme-handler/pelnor"}, env());
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_EQ(query.output, entryName + "\n");
    // GLib reads the Exec line by the desktop-entry rules and starts the copy with the link.
    OpenLinkAndExpectPlayer(env(), service,
                            {"gio", "launch", entryPath, MakeLink("lesson-page", service.Origin())},
                            copy, sandbox.Folder() + "/gio-launch.log", 1);

    // The build's own program takes the registration back on its next start; xdg-open then
    // starts it (xdg-open's fallback without a desktop session cannot read quoted paths, so it
    // is tried with the plain path only).
    if (access("/usr/bin/xdg-open", X_OK) != 0) GTEST_SKIP() << "xdg-open is not installed";
    {
        Player second;
        ASSERT_TRUE(
            second.Start(sandbox, {MakeLink("withdrawn-lesson", service.Origin())}, "build-first"));
        ASSERT_TRUE(AnswerBox(env(), caption, milliseconds(30000))) << second.Log();
        EXPECT_EQ(second.Wait(milliseconds(10000)), 1);
    }
    EXPECT_NE(
        ReadFile(entryPath).find("Exec=" + QuoteDesktopExecArgument(BinPath("pelnor")) + " %u"),
        std::string::npos);
    OpenLinkAndExpectPlayer(env(), service, {"xdg-open", MakeLink("lesson-page", service.Origin())},
                            BinPath("pelnor"), sandbox.Folder() + "/xdg-open.log", 2);
}

TEST_F(StartupE2e, StartUpFailuresEndWithTheirExitCodes) {
    // The instance lock cannot be taken: a folder stands where the lock file belongs.
    {
        SCOPED_TRACE("instance lock");
        const std::string hash = InstanceHashHex(FromUtf8(ProductName()), JoinCommandLine({}));
        fs::create_directories(sandbox.RuntimeDir() + "/TavlinPlayer.WebView2." + hash + ".lock");
        Player player;
        ASSERT_TRUE(player.Start(sandbox, {}, "lock-failure"));
        // The user is told, in both languages, before the program ends.
        ASSERT_TRUE(FindWindow(env(), ProductName(), milliseconds(20000))) << player.Log();
        Screenshot(env(), sandbox.Folder() + "/lock-failure.png");
        ASSERT_TRUE(AnswerBox(env(), ProductName(), milliseconds(10000)));
        EXPECT_EQ(player.Wait(milliseconds(15000)), 1) << player.Log();
        fs::remove_all(sandbox.RuntimeDir() + "/TavlinPlayer.WebView2." + hash + ".lock");
    }
    // The browser host cannot start because its data folder cannot be made: the "WebView2
    // Error" box, then exit code 1, in both modes.
    ASSERT_TRUE(WriteFile(sandbox.Folder() + "/not-a-folder", "x"));
    const Env brokenData = {{"XDG_DATA_HOME", sandbox.Folder() + "/not-a-folder/data"}};
    const std::vector<std::pair<std::string, std::vector<std::string>>> modes = {
        {"init-host-failure", {}},
        {"player-host-failure", {MakeLink("lesson-page", service.Origin())}},
    };
    for (const auto& [name, arguments] : modes) {
        SCOPED_TRACE(name);
        Player player;
        ASSERT_TRUE(player.Start(sandbox, arguments, name, brokenData));
        ASSERT_TRUE(FindWindow(env(), "WebKitGTK Error", milliseconds(30000))) << player.Log();
        Screenshot(env(), sandbox.Folder() + "/" + name + ".png");
        ASSERT_TRUE(AnswerBox(env(), "WebKitGTK Error", milliseconds(10000)));
        EXPECT_EQ(player.Wait(milliseconds(15000)), 1) << player.Log();
        EXPECT_TRUE(player.GroupGone(milliseconds(5000)));
    }
}

// A mimeapps.list that cannot be read (here a folder) neither stops nor crashes the start:
// the init screen opens and the handler file is still written.
TEST_F(StartupE2e, UnreadableMimeappsListDoesNotStopTheStart) {
    fs::create_directories(sandbox.ConfigHome() + "/mimeapps.list/inside");
    Player player;
    ASSERT_TRUE(player.Start(sandbox, {}, "init-broken-mimeapps"));
    const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(30000));
    ASSERT_TRUE(window) << player.Log();
    EXPECT_TRUE(fs::is_regular_file(sandbox.DataHome() + "/applications/" +
                                    SchemeDesktopFileName("pelnor")));
    EXPECT_TRUE(fs::is_directory(sandbox.ConfigHome() + "/mimeapps.list/inside"));
    CloseAndExpectCleanEnd(player, *window, 0);
}

TEST(StartupE2eNotOnThisSystem, RowsOfTheExitTableThatCannotBeForcedHere) {
    GTEST_SKIP() << "Not forced from outside on Linux: an empty device key (the key is made of "
                    "processor and firmware facts a test cannot take away), a missing browser "
                    "runtime (WebKitGTK is linked into the program, so it cannot start without "
                    "it), the operating-system generation (Windows only) and an accepted update "
                    "(the update flow comes with a later release).";
}

}  // namespace
}  // namespace e2e
