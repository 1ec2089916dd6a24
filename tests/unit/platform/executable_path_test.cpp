#include "platform/executable_path.h"

#include <gtest/gtest.h>

#include "util/path_text.h"

namespace {

// The target's adapter finds this very test program, as an absolute path to an existing file.
TEST(ExecutablePath, NamesTheRunningTestProgram) {
    const std::filesystem::path path = ExecutablePath();
    EXPECT_TRUE(path.is_absolute()) << PathToUtf8(path);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << PathToUtf8(path);
    EXPECT_EQ(PathToUtf8(path.stem()), "unit_tests");
    EXPECT_EQ(ExecutableFolder(), path.parent_path());
}

}  // namespace
