#pragma once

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
        static const uint32_t index = GetTypeIndex(std::type_index(typeid(T)));
        return index;
    }
};

} // namespace Orvek::ECS
