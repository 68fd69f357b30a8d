#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvek::ECS {

/// Asks for the cache line at p; never faults, whatever p is. An asm statement: GCC drops
/// __builtin_prefetch in the walks that need it most.
inline void PrefetchLine(const void* p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(p));
#else
    __builtin_prefetch(p);
#endif
}

/// Asks for every cache line of the bytes at p (the first line when there are none).
inline void PrefetchBytes(const void* p, size_t bytes)
{
    constexpr uintptr_t kCacheLine = 64;
    const auto first = reinterpret_cast<uintptr_t>(p);
    const uintptr_t last = first + (bytes > 0 ? bytes - 1 : 0);
    for (uintptr_t line = first; line < last; line += kCacheLine) {
        PrefetchLine(reinterpret_cast<const void*>(line));
    }
    PrefetchLine(reinterpret_cast<const void*>(last));
}

} // namespace Orvek::ECS
