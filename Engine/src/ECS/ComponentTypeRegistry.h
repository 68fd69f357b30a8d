#pragma once

#include <atomic>
#include <cstdint>
#include <typeindex>
#include <typeinfo>

namespace Orvek::ECS {

/// Process-wide numbering of component types, handed out densely from 1 in order of first request.
/// Keyed by the full type identity, not its hash code, so two types never share an index.
class ComponentTypeRegistry {
public:
    /// The type's index, registering it on first sight. Safe from any thread.
    static uint32_t GetTypeIndex(std::type_index type);

    /// The index of T. The answer never changes for a type, so each T asks the registry once.
    template <typename T>
    static uint32_t TypeIndexOf()
    {
        const uint32_t index = sIndexOf<T>.load(std::memory_order_relaxed);
        return index != 0 ? index : Register(typeid(T), sIndexOf<T>);
    }

    /// The index of T when T was asked for before in this process, else 0 (which no type has). A lookup can
    /// use it as it is: a type never asked for cannot have a storage anywhere.
    template <typename T>
    static uint32_t KnownTypeIndexOf()
    {
        return sIndexOf<T>.load(std::memory_order_relaxed);
    }

    /// Registers T if it has no index yet, for a caller that must not throw: a failure is logged, and T is
    /// registered at its next request instead.
    template <typename T>
    static void NoteRequest() noexcept
    {
        if (sIndexOf<T>.load(std::memory_order_relaxed) == 0) {
            RegisterQuietly(typeid(T), sIndexOf<T>);
        }
    }

private:
    /// GetTypeIndex, with the answer kept in slot.
    static uint32_t Register(std::type_index type, std::atomic<uint32_t>& slot);
    [[gnu::cold]] static void RegisterQuietly(std::type_index type, std::atomic<uint32_t>& slot) noexcept;

    /// T's index once known, else 0. Constant-initialised, so reading it needs no guard.
    template <typename T>
    static inline std::atomic<uint32_t> sIndexOf{0};
};

} // namespace Orvek::ECS
