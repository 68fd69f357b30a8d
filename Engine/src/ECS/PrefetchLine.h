#pragma once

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

} // namespace Orvek::ECS
