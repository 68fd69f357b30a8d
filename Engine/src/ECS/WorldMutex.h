#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Orvek::ECS {

/// The World's recursive mutex, with an inline re-entry: a thread that already holds it through this
/// class only counts one level up or down, without a call into the system library. Per-entity lookups made
/// inside a held batch then cost no more than the lookup. Locking it through its std::recursive_mutex base
/// (as callers of World::GetMutex may) is still correct; such a hold just re-enters the slow way.
class WorldMutex : public std::recursive_mutex {
public:
    void lock()
    {
        const uintptr_t self = ThreadToken();
        if (m_Owner.load(std::memory_order_relaxed) == self) {
            ++m_Depth;
            return;
        }
        std::recursive_mutex::lock();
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
        if (!std::recursive_mutex::try_lock()) {
            return false;
        }
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
        return true;
    }

    void unlock()
    {
        if (--m_Depth == 0) {
            m_Owner.store(0, std::memory_order_relaxed);
            std::recursive_mutex::unlock();
        }
    }

private:
    /// A value no other live thread shares: the address of a per-thread byte.
    static uintptr_t ThreadToken()
    {
        static thread_local char token;
        return reinterpret_cast<uintptr_t>(&token);
    }

    /// The thread holding the mutex through this class, or 0. Only the holder writes its own token, so a
    /// thread reading its own token here holds the mutex; any other value means it does not.
    std::atomic<uintptr_t> m_Owner{0};
    /// Levels held through this class; touched only by the holder.
    uint32_t m_Depth = 0;
};

} // namespace Orvek::ECS
