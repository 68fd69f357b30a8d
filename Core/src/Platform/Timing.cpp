#include "Platform/Timing.h"

#include <cerrno>
#include <chrono>
#include <sched.h>
#include <time.h>

namespace Orvek::Platform {

int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMicroseconds(int64_t microseconds)
{
    if (microseconds <= 0) {
        return;
    }
    timespec request{};
    request.tv_sec = static_cast<time_t>(microseconds / 1000000);
    request.tv_nsec = static_cast<long>((microseconds % 1000000) * 1000);
    // A signal may cut the sleep short; the remainder is slept again.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &request) == EINTR) {
    }
}

void YieldThread() { sched_yield(); }

void BeginTimerResolution() {}

void EndTimerResolution() {}

} // namespace Orvek::Platform
