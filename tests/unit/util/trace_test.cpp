// The trace line: silent unless PELNOR_TRACE is set, and an exception stopped at a callback's
// edge is named with its message.

#include "util/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

void SetTraceVariable(const char* value) {
#ifdef _WIN32
    _putenv_s("PELNOR_TRACE", value ? value : "");
#else
    if (value)
        setenv("PELNOR_TRACE", value, 1);
    else
        unsetenv("PELNOR_TRACE");
#endif
}

std::string StderrOfGuardedThrow() {
    testing::internal::CaptureStderr();
    Guarded("test callback", [] { throw std::runtime_error("broken"); });
    return testing::internal::GetCapturedStderr();
}

TEST(Trace, StoppedExceptionsAreSilentUnlessTracingIsOn) {
    SetTraceVariable(nullptr);
    EXPECT_EQ(StderrOfGuardedThrow(), "");
    SetTraceVariable("1");
    EXPECT_EQ(StderrOfGuardedThrow(), "pelnor: test callback: broken\n");
    SetTraceVariable(nullptr);
}

}  // namespace
