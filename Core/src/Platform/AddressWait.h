#pragma once

#include <atomic>
#include <cstdint>

// Sleeping on a 32-bit atomic until another thread changes it, through the system's own address wait (a futex,
// WaitOnAddress). std::atomic's wait is not used: the Windows standard library builds it on a condition
// variable whose wake can be lost.
namespace Orvek::Platform {

/// Sleeps while the 32 bits at address hold expected. May return early, without a change: callers check again.
void WaitWhileEqual(const volatile void* address, uint32_t expected) noexcept;
/// Wakes one thread (all threads) asleep in WaitWhileEqual on address.
void WakeOneWaiter(const volatile void* address) noexcept;
void WakeAllWaiters(const volatile void* address) noexcept;

template <typename T>
void WaitWhileEqual(const std::atomic<T>& value, T expected) noexcept
{
    static_assert(sizeof(T) == 4 && std::atomic<T>::is_always_lock_free, "an address wait takes 32 bits");
    WaitWhileEqual(static_cast<const volatile void*>(&value), static_cast<uint32_t>(expected));
}

template <typename T>
void WakeOneWaiter(std::atomic<T>& value) noexcept
{
    WakeOneWaiter(static_cast<const volatile void*>(&value));
}

template <typename T>
void WakeAllWaiters(std::atomic<T>& value) noexcept
{
    WakeAllWaiters(static_cast<const volatile void*>(&value));
}

} // namespace Orvek::Platform
