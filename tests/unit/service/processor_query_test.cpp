#include "service/processor_query.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(QueryProcessorIdWithTimeout, ReturnsTheAnswerOfAQuickQuery) {
    const ProcessorQueryResult result =
        System::QueryProcessorIdWithTimeout(2000ms, [] { return std::u16string(u"ID-1"); });
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.text, u"ID-1");
}

TEST(QueryProcessorIdWithTimeout, FailsForAThrowingOrMissingQuery) {
    const ProcessorQueryResult thrown = System::QueryProcessorIdWithTimeout(
        2000ms, []() -> std::u16string { throw std::runtime_error("no WMI"); });
    EXPECT_TRUE(thrown.failed);
    EXPECT_EQ(thrown.text, u"");
    EXPECT_TRUE(System::QueryProcessorIdWithTimeout(100ms, nullptr).failed);
}

// A hanging query costs the time-out only; the late worker writes into its own shared state
// and ends on its own after the caller has gone.
TEST(QueryProcessorIdWithTimeout, GivesUpOnAHangingQueryAndTheLateWorkerEndsCleanly) {
    // The query hangs until the test releases it (at most 10 s), so the time-out is told apart
    // from the query's end by a wide margin even on a busy machine.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const auto start = std::chrono::steady_clock::now();
    const ProcessorQueryResult result =
        System::QueryProcessorIdWithTimeout(150ms, [release, finished] {
            for (int i = 0; i < 1000 && !release->load(); ++i) std::this_thread::sleep_for(10ms);
            finished->store(true);
            return std::u16string(u"LATE");
        });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.text, u"");
    EXPECT_GE(waited, 150ms);
    EXPECT_FALSE(finished->load());  // returned while the query still hung
    release->store(true);
    for (int i = 0; i < 500 && !finished->load(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(finished->load());
}

}  // namespace
