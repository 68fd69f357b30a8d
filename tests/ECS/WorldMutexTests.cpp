#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ECS/WorldMutex.h"

namespace Orvek::ECS {
namespace {

/// Whether another thread could take the mutex right now (it gives it back at once).
bool FreeForAnotherThread(WorldMutex& mutex)
{
    return std::async(std::launch::async,
                      [&mutex] {
                          if (!mutex.try_lock()) {
                              return false;
                          }
                          mutex.unlock();
                          return true;
                      })
        .get();
}

TEST(WorldMutexTest, StaysHeldUntilTheLastLevelOfEitherKindIsReleased)
{
    WorldMutex mutex;
    std::recursive_mutex& plain = mutex;
    struct Case {
        const char* name;
        std::vector<bool> throughWorldMutex; ///< per level, locked through WorldMutex (else through the base)
    };
    const Case cases[] = {
        {"nested inline re-entries", {true, true, true}},
        {"inline re-entry inside a plain hold", {false, true}},
        {"plain re-entry inside an inline hold", {true, false}},
        {"alternating", {true, false, true, false}},
    };
    for (const Case& test : cases) {
        for (const bool viaWorldMutex : test.throughWorldMutex) {
            viaWorldMutex ? mutex.lock() : plain.lock();
            EXPECT_FALSE(FreeForAnotherThread(mutex)) << test.name;
        }
        for (size_t level = test.throughWorldMutex.size(); level-- > 0;) {
            test.throughWorldMutex[level] ? mutex.unlock() : plain.unlock();
            EXPECT_EQ(FreeForAnotherThread(mutex), level == 0) << test.name << ", released to level " << level;
        }
    }
}

TEST(WorldMutexTest, KeepsThreadsApartWithNestedHolds)
{
    WorldMutex mutex;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard outer(mutex);
                std::lock_guard inner(mutex);
                const int seen = counter;
                counter = seen + 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 80000);
}

} // namespace
} // namespace Orvek::ECS
