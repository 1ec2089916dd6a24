// tavlin-tool device and version-check, run as separate processes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "service/device_identity.h"
#include "service_test_support.h"
#include "tenant_profile.h"
#include "util/scrambled.h"
#include "util/text.h"

namespace {

// This is the tool's captured standard output and exit code. The code stays -1 when the process
// could not be started or did not exit normally.
struct ToolRun {
    std::string out;
    int exitCode = -1;
};

ToolRun RunTool(const std::string& arguments) {
    ToolRun run;
    // The binary folder comes from a compile-time macro and is quoted. Standard error is dropped
    // so out holds only standard output.
    const std::string command =
        "'" + std::string(PELNOR_BIN_DIR) + "/tavlin-tool' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    const int status = pclose(pipe);
    // A process killed by a signal has no exit status, so it counts as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ServiceTool, DeviceKeyIsTheSameInEveryRun) {
    const ToolRun first = RunTool("device");
    const ToolRun second = RunTool("device");
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(first.out, second.out);
    // The expected text comes from the in-process DeviceKey and DeviceName, so the separate
    // process must derive the same values.
    const std::string expected =
        "deviceKey=" + ToUtf8(DeviceKey()) + "\ndeviceName=" + ToUtf8(DeviceName()) + "\n";
    EXPECT_EQ(first.out, expected);
}

TEST(ServiceTool, VersionCheckAsksTheServiceUnderTheBase) {
    service_test::LoopbackServer server("127.0.0.1");
    // The server answers only on the unscrambled version path, so the tool must ask that path
    // under the given base.
    server.Handle("GET", UnscrambleToString(tenant::kVersionPath),
                  [](const httplib::Request&, httplib::Response& r) {
                      r.set_content(
                          R"({"version":"99.5","is_required":1,"link":"https://f.example/s"})",
                          "application/json");
                  });
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const ToolRun run = RunTool("version-check --base " + base);
    EXPECT_EQ(run.exitCode, 0);
    // Version 99.5 counts as newer than the build, and is_required 1 prints as true.
    EXPECT_EQ(run.out, "updateAvailable=true\nisRequired=true\nlink=https://f.example/s\n");
    ASSERT_EQ(server.Seen().size(), 1u);
    // The one request must have carried the x-tavlin-desktop header.
    EXPECT_EQ(server.Seen()[0].headers.count("x-tavlin-desktop"), 1u);

    // Plain http to another host is refused before any traffic: no update.
    const ToolRun refused = RunTool("version-check --base http://127.0.0.2:1");
    // Nothing listens on that port, so the output shows the refusal path: every field is false or
    // empty.
    EXPECT_EQ(refused.out, "updateAvailable=false\nisRequired=false\nlink=\n");
    // --base with no value is a usage error and exits with 2.
    EXPECT_EQ(RunTool("version-check --base").exitCode, 2);
}

}  // namespace
