#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(WorldMutexTest, StaysHeldUntilTheLastLevelIsReleased)
{
    WorldMutex mutex;
    struct Case {
        const char* name;
        std::vector<bool> tryLock; ///< per level, taken with try_lock (else lock)
    };
    const Case cases[] = {
        {"one level", {false}},
        {"nested locks", {false, false, false}},
        {"try_lock re-entry inside a lock", {false, true}},
        {"lock re-entry inside a try_lock", {true, false}},
    };
    for (const Case& test : cases) {
        for (const bool viaTryLock : test.tryLock) {
            if (viaTryLock) {
                EXPECT_TRUE(mutex.try_lock()) << test.name;
            } else {
                mutex.lock();
            }
            EXPECT_TRUE(mutex.IsHeldByCallingThread()) << test.name;
            EXPECT_FALSE(FreeForAnotherThread(mutex)) << test.name;
        }
        for (size_t level = test.tryLock.size(); level-- > 0;) {
            mutex.unlock();
            EXPECT_EQ(mutex.IsHeldByCallingThread(), level != 0) << test.name << ", released to level " << level;
            EXPECT_EQ(FreeForAnotherThread(mutex), level == 0) << test.name << ", released to level " << level;
        }
    }
}

TEST(WorldMutexTest, IsHeldOnlyByTheThreadThatTookIt)
{
    WorldMutex mutex;
    EXPECT_FALSE(mutex.IsHeldByCallingThread());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(mutex.IsHeldByCallingThread());
    EXPECT_FALSE(std::async(std::launch::async, [&mutex] { return mutex.IsHeldByCallingThread(); }).get());
}

TEST(WorldMutexTest, WakesEveryThreadThatSleptOnIt)
{
    WorldMutex mutex;
    std::atomic<int> entered{0};
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex);
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&] {
                std::lock_guard inner(mutex);
                entered.fetch_add(1);
            });
        }
        // Long enough for the waiters to stop spinning and sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(entered.load(), 0);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(entered.load(), 3);
    EXPECT_TRUE(FreeForAnotherThread(mutex));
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
