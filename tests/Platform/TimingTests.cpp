#include <gtest/gtest.h>

#include "Platform/Timing.h"

namespace {

using namespace Orvek::Platform;

// The frame cap wakes 2 ms before the frame's end and yields the rest: a sleep that came back early, as one that
// counted whole milliseconds by truncation would, would end frames short.
TEST(TimingTest, SleepIsNeverShorterThanAsked)
{
    BeginTimerResolution();
    for (const int64_t microseconds : {1, 999, 1000, 1500, 2001, 13666}) {
        const int64_t start = MonotonicNanoseconds();
        SleepMicroseconds(microseconds);
        EXPECT_GE(MonotonicNanoseconds() - start, microseconds * 1000) << microseconds;
    }
    const int64_t start = MonotonicNanoseconds();
    SleepMicroseconds(0);
    SleepMicroseconds(-5);
    YieldThread();
    EXPECT_GE(MonotonicNanoseconds(), start);
    EndTimerResolution();
}

} // namespace
