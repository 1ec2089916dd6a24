#include "util/demo_portal.h"

#include <gtest/gtest.h>

namespace {

TEST(DemoPortal, OnlyALoopbackBuildMovesToAnotherLoopbackPort) {
    struct Case {
        const char* build;
        const char* requested;
        const char* expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:47210", nullptr, "http://127.0.0.1:47210"},
        {"http://127.0.0.1:47210", "http://127.0.0.1:51234", "http://127.0.0.1:51234"},
        {"http://127.0.0.1:47210", "http://127.0.0.1:51234/", "http://127.0.0.1:51234"},
        // A real tenant's portal never moves.
        {"https://school.tavlinapp.io", "http://127.0.0.1:51234", "https://school.tavlinapp.io"},
        // Nothing but a loopback port of plain HTTP is taken.
        {"http://127.0.0.1:47210", "http://evil.example:80", "http://127.0.0.1:47210"},
        {"http://127.0.0.1:47210", "https://127.0.0.1:51234", "http://127.0.0.1:47210"},
        {"http://127.0.0.1:47210", "http://127.0.0.1:51234/path", "http://127.0.0.1:47210"},
        {"http://127.0.0.1:47210", "http://127.0.0.1:51234@evil.example", "http://127.0.0.1:47210"},
        {"http://127.0.0.1:47210", "http://127.0.0.1:0", "http://127.0.0.1:47210"},
        {"http://127.0.0.1:47210", "http://127.0.0.1:65536", "http://127.0.0.1:47210"},
        {"http://127.0.0.1:47210", "http://127.0.0.1:", "http://127.0.0.1:47210"},
        {"http://127.0.0.1:47210", "", "http://127.0.0.1:47210"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DemoPortalAddress(c.build, c.requested), c.expected)
            << c.build << " <- " << (c.requested ? c.requested : "(unset)");
}

TEST(DemoPortal, TheBuildsOwnAddressesMoveWithThePortal) {
    const char* build = "http://127.0.0.1:47210";
    const char* moved = "http://127.0.0.1:51234";
    EXPECT_EQ(MovedWithPortal("http://127.0.0.1:47210/home", build, moved),
              "http://127.0.0.1:51234/home");
    EXPECT_EQ(MovedWithPortal("http://127.0.0.1:47210", build, moved), moved);
    EXPECT_EQ(MovedWithPortal("http://127.0.0.1:47210?x=1", build, moved),
              "http://127.0.0.1:51234?x=1");
    // Another port that merely starts alike, and other hosts, stay.
    EXPECT_EQ(MovedWithPortal("http://127.0.0.1:472100/home", build, moved),
              "http://127.0.0.1:472100/home");
    EXPECT_EQ(MovedWithPortal("https://files.example/x", build, moved), "https://files.example/x");
    EXPECT_EQ(MovedWithPortal("http://127.0.0.1:47210/home", build, build),
              "http://127.0.0.1:47210/home");
}

}  // namespace
