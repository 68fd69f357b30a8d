#include "ECS/WorldMutex.h"

#include "Platform/AddressWait.h"
#include "Platform/ProcessMemoryBarrier.h"
#include "Platform/Timing.h"

namespace Orvek::ECS {

namespace {

bool BiasAvailable() { return Platform::PrepareProcessMemoryBarrier(); }

} // namespace

WorldMutex::WorldMutex()
    : m_BiasOwner(BiasAvailable() ? ThreadToken() : 0), m_Bias(m_BiasOwner != 0 ? kBiased : kRevoked)
{
}

void WorldMutex::WaitAndTake(int32_t seen) noexcept
{
    // Whoever takes it from here on leaves the waiters mark, so that no sleeper is forgotten.
    if (seen != kHeldWithWaiters) {
        seen = m_State.exchange(kHeldWithWaiters, std::memory_order_acquire);
    }
    while (seen != kFree) {
        Platform::WaitWhileEqual(m_State, kHeldWithWaiters);
        seen = m_State.exchange(kHeldWithWaiters, std::memory_order_acquire);
    }
}

void WorldMutex::WakeOne() noexcept { Platform::WakeOneWaiter(m_State); }

void WorldMutex::RevokeBias() noexcept
{
    if (TryRevokeBias()) {
        return;
    }
    uint32_t depth = m_BiasDepth.load(std::memory_order_acquire);
    while (depth != 0) {
        Platform::WaitWhileEqual(m_BiasDepth, depth);
        depth = m_BiasDepth.load(std::memory_order_acquire);
    }
    m_Bias.store(kRevoked, std::memory_order_relaxed);
}

bool WorldMutex::TryRevokeBias() noexcept
{
    m_Bias.store(kRevoking, std::memory_order_relaxed);
    // After the barrier, an owner that announced itself before the mark is seen holding it, and one that
    // announces itself later sees the mark and steps out. (Also when a revocation started earlier: the
    // barrier is cheap next to waiting for the owner.)
    if (!Platform::ProcessMemoryBarrier()) {
        // Without it, give the owner's announcement far longer than any store takes to become visible.
        Platform::SleepMicroseconds(1000);
    }
    if (m_BiasDepth.load(std::memory_order_acquire) != 0) {
        return false;
    }
    m_Bias.store(kRevoked, std::memory_order_relaxed);
    return true;
}

void WorldMutex::StepOutOfBias() noexcept
{
    m_BiasDepth.store(0, std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    WakeRevoker();
}

void WorldMutex::WakeRevoker() noexcept
{
    // Only a revocation in progress can be waiting; once revoked, nobody sleeps on the depth.
    if (m_Bias.load(std::memory_order_relaxed) == kRevoking) {
        Platform::WakeAllWaiters(m_BiasDepth);
    }
}

} // namespace Orvek::ECS
