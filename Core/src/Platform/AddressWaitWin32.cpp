/*
 * Implements the address wait with the Windows calls of the same purpose.
 */
#include "Platform/AddressWait.h"

#include <windows.h>

#include <synchapi.h>

namespace Orvek::Platform {

// The value to compare goes in by pointer; expected is this call's own copy, so it stays valid
// throughout the sleep.
void WaitWhileEqual(const volatile void* address, uint32_t expected) noexcept
{
    ::WaitOnAddress(const_cast<volatile void*>(address), &expected, sizeof(expected), INFINITE);
}

void WakeOneWaiter(const volatile void* address) noexcept { ::WakeByAddressSingle(const_cast<void*>(address)); }

void WakeAllWaiters(const volatile void* address) noexcept { ::WakeByAddressAll(const_cast<void*>(address)); }

} // namespace Orvek::Platform
