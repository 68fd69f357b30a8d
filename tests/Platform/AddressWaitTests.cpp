#include <gtest/gtest.h>

#include "Platform/AddressWait.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using namespace Orvek::Platform;

// Two threads hand a turn back and forth, each sleeping until the other's store: one lost wake and both sleep
// for good (the test then hangs until its time limit).
TEST(AddressWaitTest, ATurnHandedBackAndForthIsNeverLost)
{
    constexpr uint32_t kRounds = 20000;
    std::atomic<uint32_t> turn{0}; // even: the main thread's, odd: the other's
    const auto waitFor = [&](uint32_t value) {
        uint32_t seen = turn.load(std::memory_order_acquire);
        while (seen != value) {
            WaitWhileEqual(turn, seen);
            seen = turn.load(std::memory_order_acquire);
        }
    };
    std::thread other([&] {
        for (uint32_t round = 0; round < kRounds; ++round) {
            waitFor(2 * round + 1);
            turn.store(2 * round + 2, std::memory_order_release);
            WakeOneWaiter(turn);
        }
    });
    for (uint32_t round = 0; round < kRounds; ++round) {
        turn.store(2 * round + 1, std::memory_order_release);
        WakeOneWaiter(turn);
        waitFor(2 * round + 2);
    }
    other.join();
    EXPECT_EQ(turn.load(), 2 * kRounds);
}

TEST(AddressWaitTest, WakingAllWakesEverySleeperAndAChangedValueIsNotWaitedOn)
{
    std::atomic<int32_t> gate{0};
    std::atomic<int> passed{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 4; ++i) {
        sleepers.emplace_back([&] {
            while (gate.load(std::memory_order_acquire) == 0) {
                WaitWhileEqual(gate, 0);
            }
            passed.fetch_add(1);
        });
    }
    gate.store(1, std::memory_order_release);
    WakeAllWaiters(gate);
    for (std::thread& sleeper : sleepers) {
        sleeper.join();
    }
    EXPECT_EQ(passed.load(), 4);
    // The value already differs: the call returns rather than sleeping.
    WaitWhileEqual(gate, 0);
    // Nobody asleep: a wake is harmless.
    WakeOneWaiter(gate);
}

} // namespace
