#include "util/late_workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Short workers started from several threads at once, as busy transports and queries do: each
// runs with its own argument and all of them end. (Detached threads racing like this crash
// under the Windows thread library: a new thread now and then started without its argument.)
TEST(KeepLateWorker, ManyShortWorkersFromSeveralThreadsEachRunWithTheirOwnArgument) {
    constexpr int kCreators = 4, kWorkersEach = 500, kWorkers = kCreators * kWorkersEach;
    std::vector<std::atomic<int>> seen(kWorkers);
    std::vector<std::shared_ptr<std::atomic<bool>>> ended(kWorkers);
    for (auto& flag : ended) flag = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> notTakenOver{0};
    std::vector<std::thread> creators;
    for (int c = 0; c < kCreators; ++c)
        creators.emplace_back([&, c] {
            for (int i = c * kWorkersEach; i < (c + 1) * kWorkersEach; ++i) {
                auto argument = std::make_unique<int>(i + 1);
                std::thread worker([&seen, &ended, argument = std::move(argument)] {
                    const int value = *argument;
                    seen[value - 1].store(value);
                    ended[value - 1]->store(true, std::memory_order_release);
                });
                KeepLateWorker(worker, ended[i]);
                if (worker.joinable()) ++notTakenOver;
            }
        });
    for (auto& creator : creators) creator.join();
    EXPECT_EQ(notTakenOver.load(), 0);
    for (int i = 0; i < kWorkers; ++i) {
        for (int wait = 0; wait < 1000 && !ended[i]->load(); ++wait)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(ended[i]->load()) << "worker " << i;
        EXPECT_EQ(seen[i].load(), i + 1) << "worker " << i;
    }
}

}  // namespace
