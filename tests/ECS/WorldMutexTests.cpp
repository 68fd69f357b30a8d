/*
 * Tests a recursive mutex that can start out biased towards the thread that constructs it, and
 * loses that bias once another thread takes it. The tests drive it through lock, try_lock and
 * WithHold, and ask a second thread through FreeForAnotherThread whether it is really held. A
 * successful probe of that kind is itself an acquisition: it ends the bias and raises the
 * acquisition count, so where a test places it matters. Plain counters guarded by the mutex and
 * atomic flags show whether two threads were ever inside together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ECS/WorldMutex.h"
#include "Platform/ProcessMemoryBarrier.h"

namespace Orvek::ECS {
namespace {

/// Whether another thread could take the mutex right now (it gives it back at once).
bool FreeForAnotherThread(WorldMutex& mutex)
{
    // The launch policy forces a separate thread; run on the caller, try_lock would simply
    // re-enter a mutex the caller holds. Waiting in get() means the probe has finished, and has
    // released what it took, before the answer is used.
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

/// Whether mutexes get their bias here (not under ThreadSanitizer, nor where the system lacks the barrier).
bool BiasAvailable() { return Platform::PrepareProcessMemoryBarrier(); }

/// Gives another thread time to reach a wait.
void LetOthersRun() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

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
    // All cases share one mutex, so each has to end fully released. The first case's last probe
    // succeeds and ends any bias, so the later cases run without it.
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
        // Inside the body, level is the number of levels left after this unlock: three nested
        // locks give 2, 1 and 0, and only 0 frees the mutex.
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
        // The mutex is taken before the threads start, so none of them can enter until this scope
        // ends.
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
    // The last waiter has to leave the mutex free, not merely get through it.
    EXPECT_TRUE(FreeForAnotherThread(mutex));
}

TEST(WorldMutexTest, KeepsThreadsApartWithNestedHolds)
{
    WorldMutex mutex;
    // Deliberately not atomic: only the mutex keeps the read and the write below together, and an
    // overlap could lose an increment.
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
    // Four threads with 20000 rounds each.
    EXPECT_EQ(counter, 80000);
}

TEST(WorldMutexTest, TheConstructingThreadKeepsTheBiasUntilAnotherThreadTakesIt)
{
    WorldMutex mutex;
    // Compared with what the platform offers instead of with true, so the test also holds where no
    // bias is given.
    EXPECT_EQ(mutex.IsBiased(), BiasAvailable());
    {
        std::lock_guard outer(mutex);
        std::lock_guard inner(mutex);
        EXPECT_TRUE(mutex.try_lock());
        mutex.unlock();
        // WithHold passes on the callable's result, so this shows that the mutex was held while
        // the callable ran, here as one more level.
        EXPECT_TRUE(mutex.WithHold([&]() noexcept { return mutex.IsHeldByCallingThread(); }));
    }
    // No lock surrounds this call, so the hold has to take the mutex itself and, as the next line
    // checks, give it back.
    EXPECT_TRUE(mutex.WithHold([&]() noexcept { return mutex.IsHeldByCallingThread(); }));
    EXPECT_FALSE(mutex.IsHeldByCallingThread());
    // Asking does not take it.
    EXPECT_FALSE(std::async(std::launch::async, [&mutex] { return mutex.IsHeldByCallingThread(); }).get());
    EXPECT_EQ(mutex.IsBiased(), BiasAvailable());

    // Unlike the question above, this probe takes the mutex, and that is what ends the bias.
    EXPECT_TRUE(FreeForAnotherThread(mutex));
    EXPECT_FALSE(mutex.IsBiased());
}

TEST(WorldMutexTest, AnotherThreadWaitsForTheOwnersLastLevel)
{
    WorldMutex mutex;
    // Two levels, so that a release of just one can be told from a full release while the other
    // thread waits.
    mutex.lock();
    mutex.lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        std::lock_guard lock(mutex);
        entered.store(true);
    });
    LetOthersRun();
    // Sleeping can't prove that the other thread has reached its wait, but a thread let in wrongly
    // has had time to set the flag.
    EXPECT_FALSE(entered.load());
    // The owner goes on nesting while the other thread waits for it.
    {
        std::lock_guard again(mutex);
        EXPECT_TRUE(mutex.WithHold([&]() noexcept { return mutex.IsHeldByCallingThread(); }));
    }
    // Goes from two levels to one; the nested scope above has already returned its own.
    mutex.unlock();
    LetOthersRun();
    EXPECT_FALSE(entered.load()) << "one level is still held";
    EXPECT_TRUE(mutex.IsHeldByCallingThread());
    mutex.unlock();
    // The join comes first, so the flag, the release and the lost bias are settled when they are
    // checked.
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_FALSE(mutex.IsHeldByCallingThread());
    EXPECT_FALSE(mutex.IsBiased());
    EXPECT_TRUE(FreeForAnotherThread(mutex));
}

TEST(WorldMutexTest, TryLockFromAnotherThreadFailsWhileTheOwnerHoldsIt)
{
    WorldMutex mutex;
    mutex.lock();
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    // An attempt that gives up must not leave the mutex looking free to the next one.
    EXPECT_FALSE(FreeForAnotherThread(mutex)) << "a second try after a first that gave up";
    EXPECT_TRUE(mutex.IsHeldByCallingThread());
    mutex.unlock();
    EXPECT_FALSE(mutex.IsHeldByCallingThread());

    // The owner's next hold, after a try that gave up, keeps the other threads out too.
    mutex.lock();
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    mutex.unlock();
    // The first probe here to succeed, and so the one after which no bias may remain.
    EXPECT_TRUE(FreeForAnotherThread(mutex));
    EXPECT_FALSE(mutex.IsBiased());
}

TEST(WorldMutexTest, TheOwnerNestsAndYieldsAfterTheBiasIsGone)
{
    WorldMutex mutex;
    // Lets another thread take the mutex once, so everything below runs without the bias; the
    // assertions stop the test if that failed.
    ASSERT_TRUE(FreeForAnotherThread(mutex));
    ASSERT_FALSE(mutex.IsBiased());
    mutex.lock();
    EXPECT_TRUE(mutex.try_lock());
    EXPECT_TRUE(mutex.WithHold([&]() noexcept { return mutex.IsHeldByCallingThread(); }));
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    // Releases the try_lock level; the one from lock remains, so the other thread is still
    // refused.
    mutex.unlock();
    EXPECT_TRUE(mutex.IsHeldByCallingThread());
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    mutex.unlock();
    EXPECT_FALSE(mutex.IsHeldByCallingThread());
    EXPECT_TRUE(FreeForAnotherThread(mutex));

    // Held by another thread, the owner waits like anyone else.
    std::promise<void> taken;
    std::promise<void> release;
    std::thread other([&] {
        std::lock_guard lock(mutex);
        taken.set_value();
        release.get_future().wait();
    });
    // Waits until the other thread reports from inside its lock; without this, try_lock could run
    // first and succeed.
    taken.get_future().wait();
    EXPECT_FALSE(mutex.try_lock());
    release.set_value();
    // The other thread's guard is gone once it has been joined, so the try_lock that follows meets
    // a free mutex.
    other.join();
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

TEST(WorldMutexTest, KeepsTheOwnerAndOtherThreadsApart)
{
    WorldMutex mutex;
    int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    constexpr int kRounds = 20000;
    constexpr int kStepsPerRound = 16;
    constexpr int kOthers = 4;
    std::atomic<bool> start{false};
    // One round nests a WithHold inside a lock. Whoever enters raises inside and must find it at
    // 0; another value means two threads are in the section together.
    const auto round = [&] {
        std::lock_guard outer(mutex);
        mutex.WithHold([&]() noexcept {
            if (inside.fetch_add(1) != 0) {
                overlaps.fetch_add(1);
            }
            // Several unprotected read-and-write steps lengthen the hold, giving an overlap more
            // chance to show as a lost count.
            for (int step = 0; step < kStepsPerRound; ++step) {
                const int seen = counter;
                counter = seen + 1;
            }
            inside.fetch_sub(1);
            return 0;
        });
    };
    std::vector<std::thread> others;
    for (int t = 0; t < kOthers; ++t) {
        others.emplace_back([&] {
            while (!start.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kRounds; ++i) {
                round();
            }
        });
    }
    // The others start while the owner is in the middle of its rounds, inside a hold through its bias that
    // lasts long enough for them to find it taken.
    for (int i = 0; i < kRounds; ++i) {
        if (i == kRounds / 4) {
            std::lock_guard starting(mutex);
            // The owner counts itself as inside for the whole pause, so a thread that gets in
            // meanwhile finds 1 and records an overlap. It takes itself off again before the guard
            // releases the mutex.
            inside.fetch_add(1);
            start.store(true);
            LetOthersRun();
            inside.fetch_sub(1);
        }
        round();
    }
    for (std::thread& thread : others) {
        thread.join();
    }
    EXPECT_EQ(overlaps.load(), 0);
    // Five threads with 20000 rounds of 16 steps make 1600000.
    EXPECT_EQ(counter, (kOthers + 1) * kRounds * kStepsPerRound);
    EXPECT_FALSE(mutex.IsBiased());
}

// The count tells a stretch of code that left the World alone from one that took it, whoever took it and
// however: the owner through the bias, a hold for a look-up, try_lock, another thread, the owner after the bias.
TEST(WorldMutexTest, EveryFirstLevelAcquisitionRaisesTheCount)
{
    WorldMutex mutex;
    uint64_t seen = mutex.AcquisitionCount();
    // Each call moves the baseline up to the present count, so it answers only for what happened
    // since the previous call.
    const auto raised = [&mutex, &seen] {
        const uint64_t now = mutex.AcquisitionCount();
        const bool grew = now > seen;
        seen = now;
        return grew;
    };
    EXPECT_FALSE(raised()) << "nobody took it";
    mutex.lock();
    EXPECT_TRUE(raised()) << "lock";
    mutex.unlock();
    EXPECT_FALSE(raised()) << "an unlock takes nothing";
    // The result passed back shows that the callable ran; the count is then asked separately.
    EXPECT_EQ(mutex.WithHold([]() noexcept { return 1; }), 1);
    EXPECT_TRUE(raised()) << "a hold";
    ASSERT_TRUE(mutex.try_lock());
    mutex.unlock();
    EXPECT_TRUE(raised()) << "try_lock";
    ASSERT_TRUE(FreeForAnotherThread(mutex)); // revokes the bias where there is one
    EXPECT_TRUE(raised()) << "another thread";
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(raised()) << "the owner after the bias";
    }
    EXPECT_EQ(mutex.WithHold([]() noexcept { return 2; }), 2);
    EXPECT_TRUE(raised()) << "a hold after the bias";
    // Nothing took the mutex since the previous question, so reading the count must not raise it.
    EXPECT_FALSE(raised());
}

} // namespace
} // namespace Orvek::ECS
