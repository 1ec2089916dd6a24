#include "app/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
