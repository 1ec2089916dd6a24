#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

std::string UniqueHash() {
    std::random_device rd;
    return "test" + std::to_string(rd()) + std::to_string(getpid());
}

// Runs AcquireInstanceLock in a child process and returns its state as the exit code.
int StateInChild(const std::string& hash) {
    const pid_t child = fork();
    if (child == 0) _exit(static_cast<int>(AcquireInstanceLock(hash)->state()));
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, SecondProcessOfTheSameModeIsRefusedUntilTheFirstEnds) {
    const std::string hash = UniqueHash();
    {
        auto first = AcquireInstanceLock(hash);
        ASSERT_EQ(first->state(), InstanceLock::State::kAcquired);
        EXPECT_EQ(StateInChild(hash), static_cast<int>(InstanceLock::State::kAlreadyRunning));
        // Another mode has its own lock.
        EXPECT_EQ(StateInChild(hash + "other"), static_cast<int>(InstanceLock::State::kAcquired));
    }
    EXPECT_EQ(StateInChild(hash), static_cast<int>(InstanceLock::State::kAcquired));
}

// Lock folders without $XDG_RUNTIME_DIR: a private folder of the user's own, and a failure (not
// a lock taken in a folder another user controls) when there is none.
class InstanceLockFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("pelnor-lockdir-" + UniqueHash());
        std::filesystem::create_directories(root_);
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_CACHE_HOME");
        setenv("HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(root_, error);
    }
    std::filesystem::path root_;
};

TEST_F(InstanceLockFolder, WithoutRuntimeFolderTheLockLivesInAPrivateCacheFolder) {
    const std::string hash = UniqueHash();
    auto lock = AcquireInstanceLock(hash);
    ASSERT_EQ(lock->state(), InstanceLock::State::kAcquired);
    const auto folder = root_ / ".cache" / "TavlinPlayer";
    EXPECT_TRUE(std::filesystem::exists(folder / ("TavlinPlayer.WebView2." + hash + ".lock")));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(StateInChild(hash), static_cast<int>(InstanceLock::State::kAlreadyRunning));
}

TEST_F(InstanceLockFolder, AFolderOthersCanWriteIsNotUsed) {
    // The cache folder exists but is open to everyone, and the temporary-folder fallback is a
    // file someone else put there: no usable folder, so the lock reports failure.
    const auto folder = root_ / ".cache" / "TavlinPlayer";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const auto tmp = root_ / "tmp";
    std::filesystem::create_directories(tmp);
    std::ofstream(tmp / ("TavlinPlayer-" + std::to_string(geteuid())));
    setenv("TMPDIR", tmp.c_str(), 1);
    EXPECT_EQ(AcquireInstanceLock(UniqueHash())->state(), InstanceLock::State::kFailed);
    unsetenv("TMPDIR");
}

}  // namespace
