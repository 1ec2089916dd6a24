#pragma once
// The fixture of the player program's end-to-end tests: one sandbox and one demo platform
// service per test.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "e2e/app/app_e2e_support.h"

namespace e2e {

class AppE2e : public ::testing::Test {
protected:
    // The demo service's port; 0 picks a free one.
    virtual int ServicePort() const { return 0; }

    void SetUp() override {
        ASSERT_TRUE(sandbox.ok()) << "no private X server";
        ASSERT_TRUE(service.Start(sandbox, ServicePort()))
            << ReadFile(sandbox.Folder() + "/service.log");
    }

    const Env& env() const { return sandbox.Environment(); }

    // The visible window with the title that the given process owns.
    std::optional<std::string> WaitForWindowOf(pid_t pid, const std::string& title,
                                               milliseconds limit) {
        std::optional<std::string> found;
        WaitUntil(
            [&] {
                // A player window leads with its content's title when the service gave one.
                for (const std::string& window :
                     e2e::VisibleWindows(env(), "^(.+ \u2014 )?" + title + "$")) {
                    if (WindowPid(env(), window) == pid) {
                        found = window;
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }

    // Closes the window like a window manager's close button: the program ends with the code
    // and leaves no process (browser helpers included) behind.
    void CloseAndExpectCleanEnd(Player& player, const std::string& window, int exitCode) {
        ASSERT_TRUE(RequestClose(env(), window));
        EXPECT_EQ(player.Wait(milliseconds(15000)), exitCode) << player.Log();
        EXPECT_TRUE(player.GroupGone(milliseconds(5000))) << "browser processes left behind";
    }

    static std::string TestName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(info->test_suite_name()) + "." + info->name();
    }

    Sandbox sandbox{TestName()};
    DemoService service;
};

}  // namespace e2e
