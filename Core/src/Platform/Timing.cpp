/*
 * Reads steady_clock, which does not jump when the system's date is changed.
 */
#include "Platform/Timing.h"

#include <chrono>

namespace Orvek::Platform {

int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace Orvek::Platform
