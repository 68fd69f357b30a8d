/*
 * Checks how timing samples gather under a name, directly through Record and through a
 * ProfileScope. The tests share the one profiler that Get returns, so each uses a name of its own
 * to keep its counts exact.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "Networking/Profiler.h"

namespace Orvek::Networking {
namespace {

TEST(Profiler, KeepsCountLastTotalAverageAndLongest)
{
    Profiler& profiler = Profiler::Get();
    for (double ms : {1.0, 2.0, 6.0}) {
        profiler.Record("ProfilerTest.three", ms);
    }
    const ProfileSample* sample = profiler.Find("ProfilerTest.three");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->name, "ProfilerTest.three");
    EXPECT_EQ(sample->count, 3u);
    EXPECT_DOUBLE_EQ(sample->lastMs, 6.0);
    EXPECT_DOUBLE_EQ(sample->totalMs, 9.0);
    EXPECT_DOUBLE_EQ(sample->averageMs, 3.0);
    EXPECT_DOUBLE_EQ(sample->longestMs, 6.0);
}

TEST(Profiler, AScopeLeftByAnExceptionRecordsItsSample)
{
    try {
        // Unwinding destroys the scope before the handler is entered, so the sample exists once
        // the catch is done.
        ProfileScope scope("ProfilerTest.thrown");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        throw std::runtime_error("left");
    } catch (const std::runtime_error&) {
    }
    const ProfileSample* sample = Profiler::Get().Find("ProfilerTest.thrown");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->count, 1u);
    EXPECT_GE(sample->lastMs, 2.0);
}

TEST(Profiler, RecordsNothingWhileDisabled)
{
    Profiler& profiler = Profiler::Get();
    profiler.SetEnabled(false);
    profiler.Record("ProfilerTest.disabled", 1.0);
    // Switched back on before the check, because the other tests record through the same profiler.
    profiler.SetEnabled(true);
    EXPECT_EQ(profiler.Find("ProfilerTest.disabled"), nullptr);
}

} // namespace
} // namespace Orvek::Networking
