#pragma once

#include <cstdint>

// The frame loop's timing decisions, kept free of clocks so they can be checked case by case.
namespace Orvek::FrameLimiter {

/// Longest time step a frame is given, in seconds; longer stalls are cut to it.
inline constexpr float kMaxFrameDelta = 0.1f;
/// The cap sleeps only when more than this is left of the frame, in seconds.
inline constexpr float kSleepThreshold = 0.003f;
/// The sleep ends this early; the rest of the frame is covered by yielding.
inline constexpr float kWakeEarly = 0.002f;

/// The time step of a frame from the nanoseconds since the previous one.
float ClampFrameDelta(int64_t elapsedNanoseconds);

/// What the cap does after a frame.
struct CapPlan {
    bool wait = false;             ///< false: the frame ends at once (no cap, or already late)
    int64_t sleepMicroseconds = 0; ///< coarse sleep before yielding; 0 means yield only
    float targetSeconds = 0.0f;    ///< frame length to wait for
};

/// Plans the cap for a target rate (frames per second) and the seconds already spent in the frame.
CapPlan PlanFrameCap(float targetFrameRate, float elapsedSeconds);

/// Which path a frame of the loop takes.
enum class FramePath : uint8_t {
    Skip,          ///< the loop is stopping: nothing happens
    WaitForEvents, ///< minimised: block for window events only
    Run,           ///< poll, update, render and cap
};

FramePath ChooseFramePath(bool running, bool minimized, bool hasWindow);

/// Nanoseconds between two monotonic time points as float seconds.
float ToSeconds(int64_t nanoseconds);

} // namespace Orvek::FrameLimiter
