#pragma once

// An asymmetric memory barrier: a thread that rarely needs to be ordered against another pays a call into the
// system, so that the other thread's frequent path needs no fence at all.
namespace Orvek::Platform {

/// Readies the barrier for this process (once; later calls only report). True when ProcessMemoryBarrier can
/// be used. False where the system lacks it and under ThreadSanitizer, which cannot see the ordering it gives.
bool PrepareProcessMemoryBarrier();

/// Makes every running thread of this process pass a full memory barrier before it returns: each of them
/// then has its earlier stores visible to the caller and its later loads see the caller's earlier stores.
/// Only after a true PrepareProcessMemoryBarrier. False when the system refused (logged).
bool ProcessMemoryBarrier();

} // namespace Orvek::Platform
