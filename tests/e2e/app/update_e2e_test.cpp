// The update flow end to end: the demo service offers a newer release, the player asks, hands
// over to the updater, which downloads the signed release over HTTPS, verifies it, replaces the
// installed program tree and starts it again; every failure ends in the error box with the old
// program running again and the install unchanged.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "e2e/app/app_e2e_fixture.h"
#include "e2e/app/app_e2e_support.h"
#include "tenant_profile.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The program installed into a temporary prefix: the build's programs with their resources
// and browser extension, as the install lays them out. Returns the install's bin folder.
std::string InstallIntoPrefix(const std::string& prefix) {
    const fs::path bin = fs::path(prefix) / "bin";
    std::error_code error;
    fs::create_directories(bin, error);
    for (const char* item :
         {"pelnor", "tavlin-dialog", "tavlin-updater", "resources", "web-extensions"})
        fs::copy(fs::path(PELNOR_BIN_DIR) / item, bin / item,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return error ? std::string() : bin.string();
}

// Every file of a tree with its bytes and permission bits, to compare installs exactly.
std::map<std::string, std::string> TreeSnapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    if (!fs::exists(folder, error)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            files[name + "/"] = "";
            continue;
        }
        files[name] = std::to_string(static_cast<unsigned>(entry.status().permissions())) + ":" +
                      ReadFile(entry.path().string());
    }
    return files;
}

// An HTTPS file server on a free loopback port with a certificate made for this test. A path
// marked as hanging sends a little and then nothing more, until the server stops.
class ReleaseServer {
public:
    bool Start(const std::string& folder) {
        cert_ = folder + "/release-cert.pem";
        key_ = folder + "/release-key.pem";
        const auto made =
            e2e::Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key_,
                      "-out", cert_, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                      "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        if (made.exitCode != 0) return false;
        server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
        if (!server_->is_valid()) return false;
        server_->Get("/release.bin", [this](const httplib::Request&, httplib::Response& response) {
            if (hang_) {
                response.set_content_provider(
                    50'000'000, "application/octet-stream",
                    [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                        const std::string chunk(1024, 'x');
                        sink.write(chunk.data(), chunk.size());
                        for (int i = 0; i < 600 && !stopping_ && sink.is_writable(); ++i)
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        return false;
                    });
                return;
            }
            response.set_content(body_, "application/octet-stream");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return false;
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        return WaitUntil([this] { return server_->is_running(); }, milliseconds(5000));
    }
    ~ReleaseServer() {
        stopping_ = true;
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
    }
    void Serve(std::string body) {
        body_ = std::move(body);
        hang_ = false;
    }
    void Hang() { hang_ = true; }
    std::string Address() const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/release.bin";
    }
    const std::string& Certificate() const { return cert_; }

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    std::string cert_;
    std::string key_;
    std::string body_;
    std::atomic<bool> hang_{false};
    std::atomic<bool> stopping_{false};
    int port_ = 0;
};

// Window titles (xdotool matches them whole).
std::string AvailableBox() {
    return ProductName() + " - Update Available / تحديث متاح للتطبيق";
}
std::string RequiredBox() {
    return ProductName() + " - Update Required / تحديث إجباري للتطبيق";
}
const std::string kUpdaterTitle = "Update in Progress / جاري تحديث التطبيق";

std::string DemoKeyFile() {
    return std::string(PELNOR_SOURCE_DIR) + "/tools/demo_service/demo_release_key_DEMO_ONLY.txt";
}

// The process id of the running updater copy in the temporary folder, if any.
std::optional<pid_t> UpdaterPid(const std::string& tempFolder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (!error && exe.parent_path() == fs::path(tempFolder) &&
            exe.filename().string().rfind("tavlin-updater-", 0) == 0)
            return static_cast<pid_t>(std::stol(name));
    }
    return std::nullopt;
}

class UpdateE2e : public AppE2e {
protected:
    // The player's first version check asks the build's default address on the demo port.
    void SetUp() override {
        ASSERT_TRUE(sandbox.ok()) << "no private X server";
        ASSERT_TRUE(releases.Start(sandbox.Folder()));
        prefix = sandbox.Folder() + "/prefix";
        install = InstallIntoPrefix(prefix);
        ASSERT_FALSE(install.empty());
        tempFolder = sandbox.Folder() + "/tmp";
        fs::create_directories(tempFolder);
        playerEnv = {{"TMPDIR", tempFolder}, {"CURL_CA_BUNDLE", releases.Certificate()}};
    }

    void TearDown() override {
        for (pid_t pid : started) kill(pid, SIGKILL);
        if (const auto updater = UpdaterPid(tempFolder)) kill(*updater, SIGKILL);
    }

    void OfferUpdate(const std::string& kind) {
        ASSERT_TRUE(service.Start(sandbox, PortalPort(),
                                  {"--offer-update", kind, "--update-link", releases.Address()}))
            << ReadFile(sandbox.Folder() + "/service.log");
    }

    // A release of a tree: the installed one with a marker file, signed by the given key.
    std::string MakeRelease(const std::string& name, const std::string& version,
                            const std::string& keyFile, bool withMarker = true,
                            const std::string& from = "") {
        const std::string tree = sandbox.Folder() + "/release-tree-" + name;
        std::error_code error;
        fs::copy(from.empty() ? install : from, tree, fs::copy_options::recursive, error);
        fs::create_directories(tree, error);
        if (withMarker) WriteFile(tree + "/release-marker", name);
        const std::string file = sandbox.Folder() + "/" + name + ".release";
        const auto made = e2e::Run({BinPath("tavlin-tool"), "release", "make", "--key", keyFile,
                                    "--version", version, "--from", tree, "-o", file});
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return ReadFile(file);
    }

    std::string OtherKeyFile() {
        const auto made = e2e::Run({BinPath("tavlin-tool"), "release", "keygen"});
        const std::string prefixText = "private_key=";
        const auto at = made.output.find(prefixText);
        const std::string key = made.output.substr(
            at + prefixText.size(), made.output.find('\n', at) - at - prefixText.size());
        const std::string file = sandbox.Folder() + "/other.key";
        WriteFile(file, key + "\n");
        return file;
    }

    // Starts the installed player in init mode and answers the update box with the keys.
    // With `readOnlyPrefix` the player (and so the updater) runs in a mount namespace of its
    // own in which the install's prefix is mounted read-only.
    void StartAndAnswer(Player& player, const std::string& boxTitle, const std::string& keys,
                        const Env& extraEnv = {}, const std::string& logName = "player",
                        bool readOnlyPrefix = false) {
        const Env& environment = extraEnv.empty() ? playerEnv : extraEnv;
        if (readOnlyPrefix) {
            ASSERT_TRUE(player.StartProgram(
                "unshare", sandbox,
                {"-m", "--propagation", "private", "sh", "-c",
                 "mount --bind " + prefix + " " + prefix + " && mount -o remount,bind,ro " +
                     prefix + " && exec " + install + "/pelnor"},
                logName, environment));
        } else {
            ASSERT_TRUE(
                player.StartProgram(install + "/pelnor", sandbox, {}, logName, environment));
        }
        const auto box = FindWindow(env(), boxTitle, milliseconds(30000));
        ASSERT_TRUE(box) << player.Log();
        Screenshot(env(), sandbox.Folder() + "/update-box.png");
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!WindowExists(env(), *box)) return true;
                Key(env(), *box, keys);
                return !WindowExists(env(), *box);
            },
            milliseconds(10000)));
    }

    // The program started again by the updater shows the update box once more (the service
    // still offers the release): the proof that it runs. Its process is ended by the test.
    std::optional<pid_t> WaitForRestartedProgram(pid_t oldPid) {
        std::optional<pid_t> pid;
        WaitUntil(
            [&] {
                const auto box = FindWindow(env(), AvailableBox(), milliseconds(500));
                if (!box) return false;
                pid = WindowPid(env(), *box);
                return pid && *pid != oldPid;
            },
            milliseconds(60000));
        if (pid) started.push_back(*pid);
        return pid;
    }

    bool NoUpdaterFilesLeft() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(tempFolder, error))
            if (entry.path().filename().string().find("tavlin") != std::string::npos) return false;
        return !fs::exists(install + ".old_bak", error) &&
               !fs::exists(install + ".new_update", error);
    }

    ReleaseServer releases;
    std::string prefix;
    std::string install;
    std::string tempFolder;
    Env playerEnv;
    std::vector<pid_t> started;
};

TEST_F(UpdateE2e, YesReplacesTheInstallAndRelaunchesTheNewProgramInInitMode) {
    const std::string release = MakeRelease("new", "4.18.0", DemoKeyFile());
    releases.Serve(release);
    const auto newTree = TreeSnapshot(sandbox.Folder() + "/release-tree-new");
    OfferUpdate("optional");

    Player player;
    StartAndAnswer(player, AvailableBox(), "alt+y");
    const auto consent = Clock::now();
    EXPECT_EQ(player.Wait(milliseconds(15000)), 0) << player.Log();

    const auto updaterWindow = FindWindow(env(), kUpdaterTitle, milliseconds(20000));
    ASSERT_TRUE(updaterWindow);
    Screenshot(env(), sandbox.Folder() + "/updater-window.png");
    const auto geometry = GetGeometry(env(), *updaterWindow);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 440);
    EXPECT_EQ(geometry->height, 200);

    const auto relaunched = WaitForRestartedProgram(player.Pid());
    ASSERT_TRUE(relaunched);
    const auto relaunchTime = Clock::now() - consent;
    // The relaunched program is the new tree, started without arguments: init mode.
    EXPECT_EQ(TreeSnapshot(install), newTree);
    EXPECT_EQ(ReadFile("/proc/" + std::to_string(*relaunched) + "/cmdline"),
              install + "/pelnor" + std::string(1, '\0'));
    EXPECT_TRUE(WaitUntil([&] { return NoUpdaterFilesLeft(); }, milliseconds(10000)));
    const auto box = FindWindow(env(), AvailableBox(), milliseconds(1000));
    ASSERT_TRUE(box);
    Key(env(), *box, "alt+n");
    const auto window = WaitForWindowOf(*relaunched, PlayerTitle(), milliseconds(30000));
    EXPECT_TRUE(window);
    Screenshot(env(), sandbox.Folder() + "/relaunched.png");
    RecordProperty("consent_to_relaunched_ms",
                   std::to_string(std::chrono::duration_cast<milliseconds>(relaunchTime).count()));
    std::cout << "consent to relaunched program's first window: "
              << std::chrono::duration_cast<milliseconds>(relaunchTime).count() << " ms\n";
}

// Without a download address the service offers the build itself: its programs signed with the
// demo key as the next version, downloaded over HTTPS from the service, trusted through the
// certificate the service printed.
TEST_F(UpdateE2e, YesInstallsTheBuildTheServiceOffersItself) {
    ASSERT_TRUE(service.Start(sandbox, PortalPort(), {"--offer-update", "optional"}))
        << ReadFile(sandbox.Folder() + "/service.log");
    const std::string label = "Update certificate: ";
    std::string certificate;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string text = ReadFile(sandbox.Folder() + "/service.log");
            const auto at = text.find(label);
            const auto end = text.find('\n', at);
            if (at == std::string::npos || end == std::string::npos) return false;
            certificate = text.substr(at + label.size(), end - at - label.size());
            return true;
        },
        milliseconds(10000)))
        << ReadFile(sandbox.Folder() + "/service.log");
    // The build's programs as an install holds them (the release adds the support tool).
    const std::string expected = sandbox.Folder() + "/build-tree";
    std::error_code error;
    fs::create_directories(expected, error);
    for (const char* item : {"pelnor", "tavlin-dialog", "tavlin-updater", "tavlin-tool",
                             "resources", "web-extensions"})
        fs::copy(fs::path(PELNOR_BIN_DIR) / item, fs::path(expected) / item,
                 fs::copy_options::recursive, error);
    const auto newTree = TreeSnapshot(expected);
    ASSERT_TRUE(newTree.count("tavlin-tool") && newTree.count("pelnor"));
    ASSERT_FALSE(TreeSnapshot(install) == newTree);  // the install has no support tool yet

    Player player;
    StartAndAnswer(player, AvailableBox(), "alt+y",
                   {{"TMPDIR", tempFolder}, {"CURL_CA_BUNDLE", certificate}});
    EXPECT_EQ(player.Wait(milliseconds(15000)), 0) << player.Log();
    const auto relaunched = WaitForRestartedProgram(player.Pid());
    ASSERT_TRUE(relaunched) << ReadFile(sandbox.Folder() + "/service.log");
    // Compared whole, not printed: the trees are tens of megabytes.
    EXPECT_TRUE(TreeSnapshot(install) == newTree) << "the install is not the build's release";
    EXPECT_TRUE(WaitUntil([&] { return NoUpdaterFilesLeft(); }, milliseconds(10000)));
    const auto box = FindWindow(env(), AvailableBox(), milliseconds(1000));
    ASSERT_TRUE(box);
    Key(env(), *box, "alt+n");
    EXPECT_TRUE(WaitForWindowOf(*relaunched, PlayerTitle(), milliseconds(30000)));
    Screenshot(env(), sandbox.Folder() + "/relaunched-own-offer.png");
}

TEST_F(UpdateE2e, NoGoesOnWithStartUp) {
    releases.Serve(MakeRelease("new", "4.18.0", DemoKeyFile()));
    const auto before = TreeSnapshot(install);
    OfferUpdate("optional");
    Player player;
    StartAndAnswer(player, AvailableBox(), "alt+n");
    const auto window = WaitForWindowOf(player.Pid(), PlayerTitle(), milliseconds(30000));
    ASSERT_TRUE(window) << player.Log();
    EXPECT_FALSE(UpdaterPid(tempFolder));
    CloseAndExpectCleanEnd(player, *window, 0);
    EXPECT_EQ(TreeSnapshot(install), before);
    EXPECT_TRUE(NoUpdaterFilesLeft());
}

TEST_F(UpdateE2e, MandatoryCancelEndsWithZeroAndStartsNothing) {
    releases.Serve(MakeRelease("new", "4.18.0", DemoKeyFile()));
    const auto before = TreeSnapshot(install);
    OfferUpdate("mandatory");
    Player player;
    StartAndAnswer(player, RequiredBox(), "alt+c");
    EXPECT_EQ(player.Wait(milliseconds(15000)), 0) << player.Log();
    EXPECT_TRUE(player.GroupGone(milliseconds(5000)));
    Pause(milliseconds(1500));  // anything started would be up by now
    EXPECT_FALSE(UpdaterPid(tempFolder));
    EXPECT_FALSE(FindWindow(env(), kUpdaterTitle, milliseconds(500)));
    EXPECT_EQ(TreeSnapshot(install), before);
    EXPECT_TRUE(NoUpdaterFilesLeft());
}

// One failure row: how the release is served (and what is left on disk beforehand).
struct FailureRow {
    std::string name;
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

class UpdateFailureE2e : public UpdateE2e, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(UpdateFailureE2e, ShowsTheErrorBoxRestartsTheOldProgramAndKeepsTheInstall) {
    const std::string row = GetParam().name;
    Env extra = playerEnv;
    if (row == "unsigned") {
        releases.Serve(std::string(300000, 'u'));
    } else if (row == "other-key") {
        releases.Serve(MakeRelease("other", "4.18.0", OtherKeyFile()));
    } else if (row == "same-version") {
        releases.Serve(MakeRelease("same", "4.17.0", DemoKeyFile()));
    } else if (row == "older-version") {
        releases.Serve(MakeRelease("older", "4.16.9", DemoKeyFile()));
    } else if (row == "small-file") {
        const std::string tiny = sandbox.Folder() + "/tiny-tree";
        fs::create_directories(tiny);
        WriteFile(tiny + "/pelnor", "#!/bin/sh\n");
        releases.Serve(MakeRelease("small", "4.18.0", DemoKeyFile(), true, tiny));
    } else if (row == "never-ending") {
        releases.Hang();
        extra["TAVLIN_UPDATER_TEST_DEADLINE_MS"] = "2000";
    } else if (row == "read-only-install") {
        releases.Serve(MakeRelease("new", "4.18.0", DemoKeyFile()));
    } else if (row == "backup-left") {
        releases.Serve(MakeRelease("new", "4.18.0", DemoKeyFile()));
        fs::create_directories(install + ".old_bak");
        WriteFile(install + ".old_bak/left", "from an earlier run");
    }
    OfferUpdate("optional");
    const auto before = TreeSnapshot(install);

    Player player;
    StartAndAnswer(player, AvailableBox(), "alt+y", extra, "player", row == "read-only-install");
    EXPECT_EQ(player.Wait(milliseconds(15000)), 0) << player.Log();
    // The updater's error box has the window's title: answer it (Return on the window itself
    // does nothing) until the updater has ended.
    ASSERT_TRUE(WaitUntil([&] { return UpdaterPid(tempFolder).has_value(); }, milliseconds(20000)));
    bool shot = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto windows = e2e::VisibleWindows(env(), "Update in Progress");
            if (windows.size() >= 2) {
                if (!shot) shot = Screenshot(env(), sandbox.Folder() + "/failure.png");
                // Key types nothing when a window has gone meanwhile: Return would otherwise
                // reach the restarted program's own box and answer it.
                for (const std::string& window : windows) Key(env(), window, "Return");
            }
            return !UpdaterPid(tempFolder);
        },
        milliseconds(90000)));
    EXPECT_TRUE(shot) << "no error box";
    const auto restarted = WaitForRestartedProgram(player.Pid());
    EXPECT_TRUE(restarted) << "the old program was not started again";
    if (row == "backup-left") {
        EXPECT_EQ(ReadFile(install + ".old_bak/left"), "from an earlier run");
    }
    EXPECT_EQ(TreeSnapshot(install), before) << "the install changed";
}

INSTANTIATE_TEST_SUITE_P(Rows, UpdateFailureE2e,
                         ::testing::Values(FailureRow{"unsigned"}, FailureRow{"other-key"},
                                           FailureRow{"same-version"}, FailureRow{"older-version"},
                                           FailureRow{"small-file"}, FailureRow{"never-ending"},
                                           FailureRow{"backup-left"},
                                           FailureRow{"read-only-install"}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST_F(UpdateE2e, KillingTheUpdaterDuringTheReplaceLeavesAWholeInstall) {
    releases.Serve(MakeRelease("new", "4.18.0", DemoKeyFile()));
    const auto oldTree = TreeSnapshot(install);
    const auto newTree = TreeSnapshot(sandbox.Folder() + "/release-tree-new");
    OfferUpdate("optional");
    // Points of the replace: the new tree just begun beside the install, half written, and
    // swapped in with the old tree as the backup.
    struct Point {
        std::string name;
        std::string marker;  // the path whose appearance starts the clock
        milliseconds delay;
    };
    const Point points[] = {
        {"writing-begins", install + ".new_update", milliseconds(0)},
        {"writing", install + ".new_update", milliseconds(150)},
        {"swapped", install + ".old_bak", milliseconds(0)},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        Player player;
        StartAndAnswer(player, AvailableBox(), "alt+y", {}, "player-" + point.name);
        EXPECT_EQ(player.Wait(milliseconds(15000)), 0);
        ASSERT_TRUE(
            WaitUntil([&] { return UpdaterPid(tempFolder).has_value(); }, milliseconds(20000)));
        // Polled every millisecond: the backup lives only until the relaunch. When the updater
        // ends before the point is seen, the run still must leave a whole install.
        const auto end = Clock::now() + milliseconds(60000);
        const pid_t updater = UpdaterPid(tempFolder).value_or(0);
        bool running = updater > 0;
        while (!fs::exists(point.marker) && running && Clock::now() < end) {
            std::this_thread::sleep_for(milliseconds(1));
            running = fs::exists("/proc/" + std::to_string(updater));
        }
        std::this_thread::sleep_for(point.delay);
        if (running) kill(updater, SIGKILL);
        ASSERT_TRUE(WaitUntil([&] { return !UpdaterPid(tempFolder); }, milliseconds(5000)));
        if (const auto box = FindWindow(env(), AvailableBox(), milliseconds(3000)))
            if (const auto pid = WindowPid(env(), *box)) kill(*pid, SIGKILL);
        const auto now = TreeSnapshot(install);
        EXPECT_TRUE(now == oldTree || now == newTree) << "the install is neither old nor new";
        std::cout << point.name << ": install is "
                  << (now == newTree   ? "new"
                      : now == oldTree ? "old"
                                       : "broken")
                  << "\n";

        // Back to the old install for the next point.
        std::error_code error;
        fs::remove_all(install, error);
        fs::remove_all(install + ".new_update", error);
        fs::remove_all(install + ".old_bak", error);
        for (const auto& entry : fs::directory_iterator(tempFolder, error))
            fs::remove_all(entry.path(), error);
        ASSERT_EQ(InstallIntoPrefix(prefix), install);
        ASSERT_EQ(TreeSnapshot(install), oldTree);
    }
}

}  // namespace
}  // namespace e2e
