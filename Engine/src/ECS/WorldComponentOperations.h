#pragma once

// Definitions of the World's storing operations. Included only where they are instantiated for the
// storable kinds (WorldComponentInstances.cpp), so no other type can ever get a storage.

#include <type_traits>

#include "ECS/Components/IdentityComponents.h"
#include "ECS/SystemManager.h"
#include "ECS/World.h"
#include "Logging/Logger.h"

namespace Orvek::ECS {

namespace Detail {

/// True when a's generation is later than b's (wrap-safe).
constexpr bool IsNewerGeneration(Entity a, Entity b)
{
    return static_cast<int32_t>(EntityGeneration(a) - EntityGeneration(b)) > 0;
}

} // namespace Detail

template <typename T>
ComponentPool<T>* World::GetOrCreatePool()
{
    const uint32_t typeIndex = ComponentTypeRegistry::TypeIndexOf<T>();
    if (StorageBase* storage = FindStorage(typeIndex)) {
        return &static_cast<StorageWrapper<T>*>(storage)->pool;
    }
    auto storage = std::make_unique<StorageWrapper<T>>();
    ComponentPool<T>* pool = &storage->pool;
    AdoptStorage(typeIndex, std::move(storage));
    return pool;
}

template <typename T>
T* World::AddComponent(Entity entity, const T& value)
{
    std::lock_guard<WorldMutex> lock(m_Mutex);
    // The storage exists for all but a type's first add: find it inline, create it out of line.
    ComponentPool<T>* found = FindPool<T>();
    ComponentPool<T>& pool = found != nullptr ? *found : *GetOrCreatePool<T>();
    // The common case, a new entity's first T: its index holds nothing here, so there is nothing to
    // overwrite and no holder that could make the id stale.
    if (!pool.IsFree(EntityIndex(entity))) [[unlikely]] {
        if (T* existing = pool.Get(entity)) {
            *existing = value;
            if constexpr (std::is_same_v<T, NameComponent>) {
                m_NameIndexDirty = true;
            }
            // No system hears of an assignment over a component: a type whose writes are noted notes it.
            if constexpr (kNotesWrites<T>) {
                pool.NoteWritten(entity);
            }
            return existing;
        }
        // A stale id must not take the slot of its index's newer holder.
        const Entity holder = pool.HolderAt(EntityIndex(entity));
        if (holder != kNullEntity && !Detail::IsNewerGeneration(entity, holder)) {
            ORVEK_LOG_ERROR(CORE, "World: component not added to stale entity %llu (index held by %llu)",
                            static_cast<unsigned long long>(entity), static_cast<unsigned long long>(holder));
            return nullptr;
        }
        if (pool.Contains(&value)) {
            return AddCopyOfOwnComponent(pool, entity, value);
        }
        return AnnounceAdded(pool, entity, pool.Emplace(entity, value));
    }
    // The value may be a component of this very pool, which the append can move: copy it first.
    if (pool.Contains(&value)) [[unlikely]] {
        return AddCopyOfOwnComponent(pool, entity, value);
    }
    // Built as a copy in place: the same value as a default T assigned over, without the second pass.
    return AnnounceAdded(pool, entity, pool.EmplaceAtFree(entity, value));
}

template <typename T>
T* World::AddCopyOfOwnComponent(ComponentPool<T>& pool, Entity entity, const T& value)
{
    const T copy(value);
    return AnnounceAdded(pool, entity, pool.Emplace(entity, copy));
}

template <typename T>
T* World::AnnounceAdded(ComponentPool<T>& pool, Entity entity, T& added)
{
    ++m_StructureVersion;
    if constexpr (std::is_same_v<T, NameComponent>) {
        m_NameIndexDirty = true;
    }
    if (m_SystemManager->GetSystemCount() == 0) {
        return &added;
    }
    m_SystemManager->NotifyComponentAdded(entity);
    // A system's handler may have added or removed components of this type and moved the new one.
    return pool.Get(entity);
}

template <typename T>
void World::RemoveComponent(Entity entity)
{
    std::lock_guard<WorldMutex> lock(m_Mutex);
    ComponentPool<T>& pool = *GetOrCreatePool<T>();
    if (!pool.Has(entity)) {
        return;
    }
    pool.Remove(entity);
    ++m_StructureVersion;
    if constexpr (std::is_same_v<T, NameComponent>) {
        m_NameIndexDirty = true;
    }
    NotifyComponentRemoved(entity);
}

} // namespace Orvek::ECS
