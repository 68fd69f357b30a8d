#pragma once

#include <atomic>
#include <cstdint>

namespace Orvek::ECS {

/// The World's recursive mutex, biased to the thread that constructed it.
///
/// That thread (the owner) takes and releases it with plain loads and stores and no fence: it raises its
/// own depth, then checks that the bias still stands. A locked instruction would make every later load wait
/// for the earlier ones, so back-to-back lookups could not overlap their cache misses.
///
/// Every other thread takes a compare-exchange mutex, and the first one to do so revokes the bias for good:
/// holding that mutex, it marks the bias revoking, makes every thread of the process pass a memory barrier
/// (which orders the owner's depth store and check against the mark, whichever came first), and waits until
/// the owner's depth is 0; the owner's last release wakes it. From then on every thread, the owner too,
/// takes the compare-exchange mutex. Where the system has no such barrier, and under ThreadSanitizer, the
/// mutex has no bias from the start.
///
/// The compare-exchange mutex is one atomic to take and one to release, inline; only a thread that finds it
/// taken calls into the system (a futex wait). A thread that already holds the mutex only counts a level.
class WorldMutex {
public:
    WorldMutex();
    WorldMutex(const WorldMutex&) = delete;
    WorldMutex& operator=(const WorldMutex&) = delete;

    void lock()
    {
        const uintptr_t self = ThreadToken();
        if (self == m_BiasOwner && EnterBiased()) {
            return;
        }
        LockShared(self);
    }

    bool try_lock()
    {
        const uintptr_t self = ThreadToken();
        if (self == m_BiasOwner && EnterBiased()) {
            return true;
        }
        return TryLockShared(self);
    }

    void unlock()
    {
        if (ThreadToken() == m_BiasOwner && m_BiasDepth.load(std::memory_order_relaxed) != 0) {
            LeaveBiased();
            return;
        }
        UnlockShared();
    }

    /// True when the calling thread holds the mutex (at any depth).
    bool IsHeldByCallingThread() const
    {
        const uintptr_t self = ThreadToken();
        return (self == m_BiasOwner && m_BiasDepth.load(std::memory_order_relaxed) != 0) ||
               m_Owner.load(std::memory_order_relaxed) == self;
    }

    /// True while the constructing thread still takes the mutex without atomic read-modify-writes.
    bool IsBiased() const { return m_Bias.load(std::memory_order_acquire) == kBiased; }

    /// Grows by at least one whenever some thread takes the mutex at its first level. Equal before and after
    /// a stretch of code that held no level of it: nobody took the World meanwhile (as far as the calling
    /// thread can tell), so nothing in it was added, removed or moved.
    uint64_t AcquisitionCount() const
    {
        return m_BiasedAcquisitions.load(std::memory_order_relaxed) +
               m_SharedAcquisitions.load(std::memory_order_relaxed);
    }

    /// Runs body, which must not throw, with the mutex held and returns its result. For short scopes such as
    /// a lookup: inside a hold the thread already has it costs only the check, not a level up and down.
    template <typename Body>
    auto WithHold(const Body& body) noexcept -> decltype(body())
    {
        static_assert(noexcept(body()), "a body that throws would leave the mutex held");
        const uintptr_t self = ThreadToken();
        if (self == m_BiasOwner) [[likely]] {
            if (m_BiasDepth.load(std::memory_order_relaxed) != 0) {
                return body();
            }
            if (EnterBiasedFirst()) [[likely]] {
                const auto result = body();
                LeaveBiasedLast();
                return result;
            }
        }
        return WithSharedHold(self, body);
    }

private:
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kHeld = 1;
    /// Held, and a thread may be asleep on it: the release must wake one.
    static constexpr int32_t kHeldWithWaiters = 2;

    /// States of the bias. Only a thread holding the compare-exchange mutex changes it.
    static constexpr uint32_t kBiased = 0;
    /// A thread waits for the owner's depth to reach 0 (or gave up waiting in try_lock).
    static constexpr uint32_t kRevoking = 1;
    static constexpr uint32_t kRevoked = 2;

    /// The owner's lock: true when it now holds the mutex through the bias.
    bool EnterBiased()
    {
        const uint32_t depth = m_BiasDepth.load(std::memory_order_relaxed);
        if (depth != 0) {
            m_BiasDepth.store(depth + 1, std::memory_order_relaxed);
            return true;
        }
        return EnterBiasedFirst();
    }

    /// The owner's first level: announce, then check. Only the compiler is kept from reordering the two; a
    /// revoking thread's process-wide barrier orders them against its mark.
    bool EnterBiasedFirst()
    {
        m_BiasDepth.store(1, std::memory_order_relaxed);
        Count(m_BiasedAcquisitions);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (m_Bias.load(std::memory_order_relaxed) == kBiased) [[likely]] {
            return true;
        }
        StepOutOfBias();
        return false;
    }

    void LeaveBiased()
    {
        const uint32_t depth = m_BiasDepth.load(std::memory_order_relaxed);
        if (depth != 1) {
            m_BiasDepth.store(depth - 1, std::memory_order_relaxed);
            return;
        }
        LeaveBiasedLast();
    }

    void LeaveBiasedLast()
    {
        m_BiasDepth.store(0, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (m_Bias.load(std::memory_order_relaxed) != kBiased) [[unlikely]] {
            WakeRevoker();
        }
    }

    void LockShared(uintptr_t self)
    {
        if (m_Owner.load(std::memory_order_relaxed) == self) {
            ++m_Depth;
            return;
        }
        int32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
            WaitAndTake(expected);
        }
        if (m_Bias.load(std::memory_order_relaxed) != kRevoked) [[unlikely]] {
            RevokeBias();
        }
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
        Count(m_SharedAcquisitions);
    }

    bool TryLockShared(uintptr_t self)
    {
        if (m_Owner.load(std::memory_order_relaxed) == self) {
            ++m_Depth;
            return true;
        }
        int32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
            return false;
        }
        if (m_Bias.load(std::memory_order_relaxed) != kRevoked && !TryRevokeBias()) {
            ReleaseShared();
            return false;
        }
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
        Count(m_SharedAcquisitions);
        return true;
    }

    /// WithHold for every thread but the owner while the bias stands. Out of line: the compare-exchange
    /// costs far more than the call.
    template <typename Body>
    [[gnu::noinline]] auto WithSharedHold(uintptr_t self, Body body) noexcept -> decltype(body())
    {
        if (m_Owner.load(std::memory_order_relaxed) == self) {
            return body();
        }
        LockShared(self);
        const auto result = body();
        UnlockShared();
        return result;
    }

    void UnlockShared()
    {
        if (--m_Depth != 0) {
            return;
        }
        m_Owner.store(0, std::memory_order_relaxed);
        ReleaseShared();
    }

    void ReleaseShared()
    {
        if (m_State.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) {
            WakeOne();
        }
    }

    /// Slow path of lock: marks the mutex as waited for and sleeps until it is free. seen is the state the
    /// failed compare-exchange found. Out of line, like the rest of the rare paths, so that the free paths
    /// inline into every operation.
    [[gnu::noinline, gnu::cold]] void WaitAndTake(int32_t seen) noexcept;
    [[gnu::noinline, gnu::cold]] void WakeOne() noexcept;
    /// With the compare-exchange mutex held: ends the bias, waiting for the owner to let go of it.
    [[gnu::noinline, gnu::cold]] void RevokeBias() noexcept;
    /// RevokeBias without the wait: false (the bias left revoking) while the owner holds it.
    [[gnu::noinline, gnu::cold]] bool TryRevokeBias() noexcept;
    /// The owner found the bias gone after announcing itself: takes the announcement back.
    [[gnu::noinline, gnu::cold]] void StepOutOfBias() noexcept;
    [[gnu::noinline, gnu::cold]] void WakeRevoker() noexcept;

    /// Each count has one writer at a time, so a plain increment suffices: the biased one only the owner (as it
    /// announces itself, so stepping out of the bias counts twice, which only adds), the shared one only the
    /// holder of the compare-exchange mutex.
    static void Count(std::atomic<uint64_t>& count)
    {
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    /// A value no other live thread shares: the address of a per-thread byte.
    static uintptr_t ThreadToken()
    {
        static thread_local char token;
        return reinterpret_cast<uintptr_t>(&token);
    }

    /// The thread the mutex is biased to, or 0 (no thread's token) when it never was.
    const uintptr_t m_BiasOwner;
    /// The owner's levels held through the bias; written only by the owner.
    std::atomic<uint32_t> m_BiasDepth{0};
    /// kBiased, kRevoking or kRevoked.
    std::atomic<uint32_t> m_Bias{kRevoked};
    /// kFree, kHeld or kHeldWithWaiters.
    std::atomic<int32_t> m_State{kFree};
    /// Levels held through the compare-exchange mutex; touched only by the holder.
    uint32_t m_Depth = 0;
    /// The thread holding the compare-exchange mutex, or 0. Only the holder writes its own token, so a thread
    /// reading its own token here holds it; any other value means it does not.
    std::atomic<uintptr_t> m_Owner{0};
    /// First-level acquisitions through the bias and through the compare-exchange mutex (AcquisitionCount).
    std::atomic<uint64_t> m_BiasedAcquisitions{0};
    std::atomic<uint64_t> m_SharedAcquisitions{0};
};

} // namespace Orvek::ECS
