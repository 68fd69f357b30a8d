#include "Platform/Timing.h"

// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on

namespace Orvek::Platform {

void SleepMicroseconds(int64_t microseconds)
{
    if (microseconds <= 0) {
        return;
    }
    // Sleep counts whole milliseconds: round up so the sleep is never shorter than asked.
    const int64_t milliseconds = (microseconds + 999) / 1000;
    ::Sleep(milliseconds > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<DWORD>(milliseconds));
}

void YieldThread() { ::SwitchToThread(); }

void BeginTimerResolution() { ::timeBeginPeriod(1); }

void EndTimerResolution() { ::timeEndPeriod(1); }

} // namespace Orvek::Platform
