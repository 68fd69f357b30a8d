#pragma once

#include <cstdint>

// Clock, sleep and yield for the frame limiter.
namespace Orvek::Platform {

/// Monotonic clock in nanoseconds; only differences are meaningful.
int64_t MonotonicNanoseconds();

/// Sleeps the calling thread for at least the given number of microseconds (nothing for 0 or less).
void SleepMicroseconds(int64_t microseconds);

/// Gives the rest of the calling thread's time slice to other ready threads.
void YieldThread();

/// Asks for a 1 ms system timer resolution (Linux timers are already that fine: nothing to do).
void BeginTimerResolution();
/// Releases the request of BeginTimerResolution.
void EndTimerResolution();

} // namespace Orvek::Platform
