/*
 * Turns elapsed times and loop flags into a time step, a sleep-then-yield plan and a frame path,
 * without reading a clock.
 */
#include "Core/FrameLimiter.h"

#include <algorithm>

namespace Orvek::FrameLimiter {

float ToSeconds(int64_t nanoseconds) { return static_cast<float>(nanoseconds) / 1e9f; }

float ClampFrameDelta(int64_t elapsedNanoseconds) { return std::min(kMaxFrameDelta, ToSeconds(elapsedNanoseconds)); }

CapPlan PlanFrameCap(float targetFrameRate, float elapsedSeconds)
{
    CapPlan plan;
    // Written as a negation so that NaN, which fails every comparison, also means no cap.
    if (!(targetFrameRate > 0.0f)) {
        return plan;
    }
    plan.targetSeconds = 1.0f / targetFrameRate;
    if (!(plan.targetSeconds > elapsedSeconds)) {
        return plan;
    }
    plan.wait = true;
    const float remaining = plan.targetSeconds - elapsedSeconds;
    if (remaining > kSleepThreshold) {
        // At 60 frames per second with 10 ms spent, 6.67 ms remain, so about 4667 microseconds are
        // slept.
        plan.sleepMicroseconds = static_cast<int64_t>((remaining - kWakeEarly) * 1e6f);
    }
    return plan;
}

FramePath ChooseFramePath(bool running, bool minimized, bool hasWindow)
{
    if (!running) {
        return FramePath::Skip;
    }
    if (minimized && hasWindow) {
        return FramePath::WaitForEvents;
    }
    return FramePath::Run;
}

} // namespace Orvek::FrameLimiter
