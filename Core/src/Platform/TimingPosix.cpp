#include "Platform/Timing.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

namespace Orvek::Platform {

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
