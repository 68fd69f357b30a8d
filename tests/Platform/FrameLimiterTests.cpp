/*
 * Checks the timing decisions of the frame loop as plain functions of their inputs, so no test
 * really sleeps or opens a window. One plans the wait that fills up a capped frame, one limits the
 * time step handed on after a long frame, and one chooses between skipping, waiting for events and
 * running.
 */
#include <gtest/gtest.h>

#include "Core/FrameLimiter.h"

namespace {

using namespace Orvek::FrameLimiter;

struct CapCase {
    // Also becomes the test's name in GoogleTest, so it must be unique and hold no spaces or
    // punctuation.
    const char* name;
    float targetFrameRate;
    float elapsedSeconds;
    // True with a sleep of 0 means the rest of the frame is waited out without sleeping.
    bool wait;
    int64_t sleepMicroseconds;
};

class FrameCapTest : public ::testing::TestWithParam<CapCase> {};

TEST_P(FrameCapTest, DecidesSleepAndYield)
{
    const CapCase& c = GetParam();
    const CapPlan plan = PlanFrameCap(c.targetFrameRate, c.elapsedSeconds);
    EXPECT_EQ(plan.wait, c.wait);
    // Float rounding may move the truncated microsecond by one.
    EXPECT_NEAR(static_cast<double>(plan.sleepMicroseconds), static_cast<double>(c.sleepMicroseconds), 1.0);
    // The target length is checked only for capped frames; with a rate of zero the division would
    // have no useful result.
    if (c.wait) {
        EXPECT_FLOAT_EQ(plan.targetSeconds, 1.0f / c.targetFrameRate);
    }
}

// With more than 3 ms left, the sleep is the remainder less 2 ms: at 100 fps and 6.5 ms elapsed,
// 3.5 ms remain and 1.5 ms are slept. NaN needs its own case because every ordered comparison with
// it is false.
INSTANTIATE_TEST_SUITE_P(Cases, FrameCapTest,
                         ::testing::Values(CapCase{"NoCapAtZero", 0.0f, 0.001f, false, 0},
                                           CapCase{"NoCapBelowZero", -30.0f, 0.001f, false, 0},
                                           CapCase{"NoCapForNaN", __builtin_nanf(""), 0.001f, false, 0},
                                           // 1/60 s = 16.667 ms: 15.667 ms left -> sleep until 2 ms before the end.
                                           CapCase{"SleepsWhenMuchRemains", 60.0f, 0.001f, true, 13666},
                                           CapCase{"YieldsOnlyAtExactlyThreeMs", 100.0f, 0.007f, true, 0},
                                           CapCase{"YieldsOnlyBelowThreeMs", 100.0f, 0.0085f, true, 0},
                                           CapCase{"SleepsJustAboveThreeMs", 100.0f, 0.0065f, true, 1500},
                                           CapCase{"LateFrameEndsAtOnce", 60.0f, 0.02f, false, 0},
                                           CapCase{"FrameExactlyOnTimeEndsAtOnce", 50.0f, 0.02f, false, 0},
                                           CapCase{"BackgroundFiveFps", 5.0f, 0.0f, true, 198000}),
                         [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

TEST(FrameDeltaTest, ClampsLongFramesToATenthOfASecond)
{
    struct {
        int64_t nanoseconds;
        float expected;
    } cases[] = {
        {0, 0.0f},           {16'666'667, 0.016666667f}, {100'000'000, 0.1f},
        {100'000'001, 0.1f}, {5'000'000'000, 0.1f}, // a stall in the debugger
    };
    // Input is in nanoseconds and output in seconds: 16,666,667 becomes about 0.0167, and anything
    // above 100,000,000 stays at 0.1.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(ClampFrameDelta(c.nanoseconds), c.expected) << c.nanoseconds;
    }
}

TEST(FramePathTest, MinimisedWindowOnlyWaitsForEvents)
{
    struct {
        bool running;
        bool minimized;
        bool hasWindow;
        FramePath expected;
    } cases[] = {
        {false, false, true, FramePath::Skip},        {false, true, true, FramePath::Skip},
        {true, true, true, FramePath::WaitForEvents}, {true, true, false, FramePath::Run},
        {true, false, true, FramePath::Run},
    };
    // Not running wins over minimised. A minimised state without a window still runs, as there is
    // no window whose events could be waited for.
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseFramePath(c.running, c.minimized, c.hasWindow), c.expected)
            << c.running << c.minimized << c.hasWindow;
    }
}

} // namespace
