/*
 * Drives an AnnouncementQueue with the clock and the count of unacknowledged messages passed in,
 * so the order of spawns and destroys, the window and the budget are checked without a network or
 * real time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Networking/AnnouncementQueue.h"

namespace Orvek::Networking {
namespace {

using Kind = Announcement::Kind;

/// Takes what is due at clock with inFlight unacknowledged, as ids (negative: a destroy).
std::vector<int> TakeDue(AnnouncementQueue& queue, std::size_t inFlight, float clock)
{
    std::vector<int> taken;
    Announcement next;
    // What this call has taken counts as unacknowledged too, so the loop stops at a full window as
    // well as at a spent budget or an empty queue.
    while (queue.TakeNext(inFlight + taken.size(), clock, next)) {
        const int id = static_cast<int>(next.networkId);
        taken.push_back(next.kind == Kind::Destroy ? -id : id);
    }
    return taken;
}

TEST(AnnouncementQueueTest, ADestroyGoesAfterWhatCameBeforeItAndDropsItsWaitingSpawn)
{
    AnnouncementQueue queue;
    queue.Spawn(1, 0);
    queue.Spawn(2, 0);
    queue.Spawn(3, 0);
    queue.Destroy(2);
    ASSERT_EQ(TakeDue(queue, 0, 0.0f), (std::vector<int>{1, 3, -2}));
    queue.Destroy(1);
    queue.Spawn(4, 7);
    EXPECT_EQ(TakeDue(queue, 0, 1.0f), (std::vector<int>{-1, 4}));
    EXPECT_TRUE(queue.Empty());
}

TEST(AnnouncementQueueTest, AWindowOfUnacknowledgedMessagesAndABudgetPerSecond)
{
    AnnouncementQueue queue;
    for (uint32_t id = 1; id <= 100; ++id) {
        queue.Spawn(id, 0);
    }
    EXPECT_EQ(TakeDue(queue, 10, 0.0f).size(), AnnouncementQueue::kMaxInFlight - 10) << "others wait already";
    EXPECT_TRUE(TakeDue(queue, AnnouncementQueue::kMaxInFlight, 1.0f).empty()) << "the window is full";
    // All acknowledged: the burst refilled in a second, then kPerSecond.
    EXPECT_EQ(TakeDue(queue, 0, 1.0f).size(), 16u);
    // With nothing in flight only the budget limits these. A rate of 50 a second fits the counts:
    // 0.11 s earns 5.5 and gives 5, the half left over plus 0.04 s gives 2, and the long gap is
    // capped at 16.
    const struct {
        float clock;
        std::size_t taken;
    } steps[] = {{1.0f, 0}, {1.11f, 5}, {1.15f, 2}, {1.15f, 0}, {3.0f, 16}};
    for (const auto& step : steps) {
        std::size_t taken = 0;
        Announcement next;
        while (queue.TakeNext(0, step.clock, next)) {
            ++taken;
        }
        EXPECT_EQ(taken, step.taken) << "at " << step.clock;
    }
    EXPECT_EQ(queue.Size(), 100u - 6u - 16u - 5u - 2u - 16u);
}

} // namespace
} // namespace Orvek::Networking
