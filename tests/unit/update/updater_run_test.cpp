/*
 * Tests RunUpdater, which drives the whole update through UpdaterPorts. It shows the window,
 * downloads with a fall-back and verifies the file. It then either starts an installer or waits
 * for the old process and replaces the executable, and finally relaunches and cleans up.
 * FakeUpdater fills every port with a lambda that records a short word in calls, while reached
 * records the stages. Each test compares the exact order of steps and the 0 or 1 returned.
 */
#include "update/updater_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Fake steps that record the calls as short words, in order.
struct FakeUpdater {
    bool firstDownloadOk = true;
    bool fallbackOk = true;
    // This default is above the 102400-byte limit, so downloads are accepted unless a test lowers
    // it.
    std::uint64_t size = 200000;
    ReleaseDecision decision = ReleaseDecision::kReplace;
    bool installerStarts = true;
    std::vector<ReplaceTry> tries;  // answers in turn; kDone once they run out
    std::vector<std::string> calls;
    std::vector<UpdaterStage> stages;
    // Counts replaceOnce calls and also serves as the index into tries.
    int replaceCalls = 0;

    int Run(std::uint32_t pid = 4321) {
        // The texts in order are title, downloading, retrying, installing and failed. The port
        // fakes recognise them by these values.
        UpdaterWindowTexts texts{u"T", u"down", u"retry", u"install", u"failed"};
        UpdaterPorts ports;
        ports.showWindow = [this](const std::u16string&, const std::u16string&) {
            calls.push_back("window");
        };
        ports.setStatus = [this](const std::u16string& s) {
            // Any other status text is recorded as status:?, which makes the expected call list
            // fail to match.
            calls.push_back(s == u"retry"     ? "status:retry"
                            : s == u"install" ? "status:install"
                                              : "status:?");
        };
        ports.showFailure = [this](const std::u16string& s, const std::u16string& t) {
            EXPECT_EQ(s, u"failed");
            EXPECT_EQ(t, u"T");
            calls.push_back("failure-box");
        };
        ports.closeWindow = [this] { calls.push_back("close"); };
        ports.download = [this] {
            calls.push_back("download");
            return firstDownloadOk;
        };
        ports.fallbackDownload = [this] {
            calls.push_back("curl");
            return fallbackOk;
        };
        // The size is only returned, never recorded, so it does not appear in calls.
        ports.downloadSize = [this] { return size; };
        ports.verify = [this] {
            calls.push_back("verify");
            return decision;
        };
        ports.startInstaller = [this] {
            calls.push_back("installer");
            return installerStarts;
        };
        ports.waitForProcess = [this](std::uint32_t p, int ms) {
            // The updater must wait at most 10000 ms for the old process.
            EXPECT_EQ(ms, 10000);
            calls.push_back("wait:" + std::to_string(p));
        };
        ports.pause = [this](int ms) { calls.push_back("pause:" + std::to_string(ms)); };
        ports.replaceOnce = [this] {
            calls.push_back("replace");
            // Post-increment takes the index before counting, so the first call reads tries[0].
            const std::size_t i = static_cast<std::size_t>(replaceCalls++);
            return i < tries.size() ? tries[i] : ReplaceTry::kDone;
        };
        ports.removeBackup = [this] { calls.push_back("rm-backup"); };
        ports.removeDownload = [this] { calls.push_back("rm-download"); };
        ports.startProgram = [this] { calls.push_back("start-old-or-new"); };
        ports.removeSelf = [this] { calls.push_back("rm-self"); };
        ports.reached = [this](UpdaterStage s) { stages.push_back(s); };
        return RunUpdater(texts, pid, ports);
    }
};

using Calls = std::vector<std::string>;

TEST(RunUpdater, ReplacesRelaunchesAndCleansUp) {
    FakeUpdater fake;
    EXPECT_EQ(fake.Run(), 0);
    // With pid 4321 the wait comes before a 1000 ms pause. The backup is removed only after a
    // replacement succeeds. The download and the updater's own file are removed last, after the
    // window closes.
    EXPECT_EQ(fake.calls,
              (Calls{"window", "download", "verify", "status:install", "wait:4321", "pause:1000",
                     "replace", "rm-backup", "pause:500", "start-old-or-new", "pause:500", "close",
                     "rm-download", "rm-self"}));
    EXPECT_EQ(fake.stages.back(), UpdaterStage::kCleanedUp);
}

TEST(RunUpdater, FailsIntoTheErrorBoxAndRestartsTheOldProgram) {
    const Calls failure{"rm-download", "failure-box", "close", "start-old-or-new"};
    struct Case {
        const char* name;
        bool first;
        bool fallback;
        std::uint64_t size;
        ReleaseDecision decision;
        Calls before;
    };
    // For "a file of 102400 bytes" both downloads report success, but the size check refuses each
    // one. So the curl fall-back runs and verify never does.
    const Case cases[] = {
        {"both downloads fail",
         false,
         false,
         200000,
         ReleaseDecision::kReplace,
         {"window", "download", "status:retry", "curl"}},
        {"a file of 102400 bytes",
         true,
         true,
         102400,
         ReleaseDecision::kReplace,
         {"window", "download", "status:retry", "curl"}},
        {"refused by verification",
         true,
         true,
         200000,
         ReleaseDecision::kRefused,
         {"window", "download", "verify"}},
    };
    for (const Case& c : cases) {
        FakeUpdater fake;
        fake.firstDownloadOk = c.first;
        fake.fallbackOk = c.fallback;
        fake.size = c.size;
        fake.decision = c.decision;
        // Every failure returns 1 and ends with the same four steps, with the old program
        // restarted last.
        EXPECT_EQ(fake.Run(), 1) << c.name;
        Calls expected = c.before;
        expected.insert(expected.end(), failure.begin(), failure.end());
        EXPECT_EQ(fake.calls, expected) << c.name;
        EXPECT_EQ(fake.stages.back(), UpdaterStage::kFailed) << c.name;
    }
}

TEST(RunUpdater, FallbackDownloadRescuesAFailedFirstDownload) {
    FakeUpdater fake;
    fake.firstDownloadOk = false;
    EXPECT_EQ(fake.Run(0), 0);
    EXPECT_EQ(Calls(fake.calls.begin(), fake.calls.begin() + 6),
              (Calls{"window", "download", "status:retry", "curl", "verify", "status:install"}));
    // Process id 0: nothing to wait for, only the fixed pause.
    EXPECT_EQ(fake.calls[6], "pause:1000");
}

TEST(RunUpdater, HandsAnInstallerToTheDesktopWithoutTouchingTheInstall) {
    FakeUpdater fake;
    fake.decision = ReleaseDecision::kInstaller;
    // An installer release starts the downloaded file and closes the window. Nothing is waited
    // for, replaced or removed.
    EXPECT_EQ(fake.Run(), 0);
    EXPECT_EQ(fake.calls,
              (Calls{"window", "download", "verify", "status:install", "installer", "close"}));

    FakeUpdater failing;
    failing.decision = ReleaseDecision::kInstaller;
    failing.installerStarts = false;
    EXPECT_EQ(failing.Run(), 1);
    EXPECT_EQ(failing.calls.back(), "start-old-or-new");
    // If the installer cannot start, the old program is restarted and replacement is still never
    // tried.
    EXPECT_EQ(failing.replaceCalls, 0);
}

TEST(RunUpdater, TriesTheReplacementFifteenTimesWithPauses) {
    FakeUpdater stuck;
    stuck.tries.assign(20, ReplaceTry::kBackupExists);
    EXPECT_EQ(stuck.Run(), 1);
    EXPECT_EQ(stuck.replaceCalls, 15);
    // There are sixteen 1000 ms pauses: one before the first try plus one after each of the 15
    // failed tries. No backup is removed because none was made.
    EXPECT_EQ(std::count(stuck.calls.begin(), stuck.calls.end(), "pause:1000"), 16);
    EXPECT_EQ(stuck.calls.back(), "start-old-or-new");
    EXPECT_EQ(std::count(stuck.calls.begin(), stuck.calls.end(), "rm-backup"), 0);

    FakeUpdater late;
    // Three kFailed answers, then kDone once the list runs out, so the fourth call succeeds.
    late.tries = {ReplaceTry::kFailed, ReplaceTry::kFailed, ReplaceTry::kFailed};
    EXPECT_EQ(late.Run(), 0);
    EXPECT_EQ(late.replaceCalls, 4);
}

}  // namespace
