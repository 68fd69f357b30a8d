#pragma once

#include <atomic>
#include <cstdint>

namespace Orvek::ECS {

/// The World's recursive mutex. Taking it free costs one atomic compare-exchange and releasing it one
/// exchange, both inline; only a thread that finds it taken calls into the system (a futex wait). A
/// thread that already holds it only counts one level up or down, and IsHeldByCallingThread lets a
/// per-entity lookup inside a held batch skip even that.
class WorldMutex {
public:
    WorldMutex() = default;
    WorldMutex(const WorldMutex&) = delete;
    WorldMutex& operator=(const WorldMutex&) = delete;

    void lock()
    {
        const uintptr_t self = ThreadToken();
        if (m_Owner.load(std::memory_order_relaxed) == self) {
            ++m_Depth;
            return;
        }
        int32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
            WaitAndTake(expected);
        }
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
    }

    bool try_lock()
    {
        const uintptr_t self = ThreadToken();
        if (m_Owner.load(std::memory_order_relaxed) == self) {
            ++m_Depth;
            return true;
        }
        int32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
            return false;
        }
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
        return true;
    }

    void unlock()
    {
        if (--m_Depth != 0) {
            return;
        }
        m_Owner.store(0, std::memory_order_relaxed);
        if (m_State.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) {
            WakeOne();
        }
    }

    /// True when the calling thread holds the mutex (at any depth).
    bool IsHeldByCallingThread() const { return m_Owner.load(std::memory_order_relaxed) == ThreadToken(); }

private:
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kHeld = 1;
    /// Held, and a thread may be asleep on it: the release must wake one.
    static constexpr int32_t kHeldWithWaiters = 2;

    /// Slow path of lock: marks the mutex as waited for and sleeps until it is free. seen is the state the
    /// failed compare-exchange found. Kept out of line so that the free path inlines into every operation.
    [[gnu::noinline, gnu::cold]] void WaitAndTake(int32_t seen)
    {
        // Whoever takes it from here on leaves the waiters mark, so that no sleeper is forgotten.
        if (seen != kHeldWithWaiters) {
            seen = m_State.exchange(kHeldWithWaiters, std::memory_order_acquire);
        }
        while (seen != kFree) {
            m_State.wait(kHeldWithWaiters, std::memory_order_relaxed);
            seen = m_State.exchange(kHeldWithWaiters, std::memory_order_acquire);
        }
    }

    [[gnu::noinline, gnu::cold]] void WakeOne() { m_State.notify_one(); }

    /// A value no other live thread shares: the address of a per-thread byte.
    static uintptr_t ThreadToken()
    {
        static thread_local char token;
        return reinterpret_cast<uintptr_t>(&token);
    }

    /// kFree, kHeld or kHeldWithWaiters.
    std::atomic<int32_t> m_State{kFree};
    /// The holding thread, or 0. Only the holder writes its own token, so a thread reading its own token
    /// here holds the mutex; any other value means it does not.
    std::atomic<uintptr_t> m_Owner{0};
    /// Levels held; touched only by the holder.
    uint32_t m_Depth = 0;
};

} // namespace Orvek::ECS
