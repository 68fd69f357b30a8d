#include "Platform/AddressWait.h"

#include <climits>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Orvek::Platform {

namespace {

long Futex(const volatile void* address, int operation, uint32_t value) noexcept
{
    // Private: the word is never shared with another process.
    return ::syscall(SYS_futex, const_cast<void*>(address), operation | FUTEX_PRIVATE_FLAG, value, nullptr, nullptr, 0);
}

} // namespace

void WaitWhileEqual(const volatile void* address, uint32_t expected) noexcept
{
    // EAGAIN (already changed) and EINTR both mean: look again.
    Futex(address, FUTEX_WAIT, expected);
}

void WakeOneWaiter(const volatile void* address) noexcept { Futex(address, FUTEX_WAKE, 1); }

void WakeAllWaiters(const volatile void* address) noexcept { Futex(address, FUTEX_WAKE, INT_MAX); }

} // namespace Orvek::Platform
