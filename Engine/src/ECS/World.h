#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ECS/ComponentPool.h"
#include "ECS/ComponentTypeRegistry.h"
#include "ECS/Entity.h"
#include "ECS/EntityAllocator.h"
#include "ECS/System.h"
#include "ECS/WorldMutex.h"

namespace Orvek::ECS {

class SystemManager;

/// The entity-component store of the running game: entity ids, one sparse-set storage per component type,
/// a name index, the systems it owns, and one recursive mutex.
///
/// Entity and component operations lock the mutex for their duration. FindPool, GetOrCreatePool,
/// GetEntitiesWith, GetAllEntities, AddSystem and EntityView take no lock: their results, like every
/// component address, stay valid only while no other thread adds or removes components of that type.
/// Destruction is deferred to the next Update.
class World {
public:
    /// Type-erased base of every storage.
    class StorageBase {
    public:
        virtual ~StorageBase() = default;
        /// Removes the entity's component if it has one; notifies nobody.
        virtual void Remove(Entity entity) = 0;
        /// Remove for each entity, with the dense lists settled at the next FinishRemovals
        /// (ComponentPool::RemoveDeferred).
        virtual void RemoveDeferred(std::span<const Entity> batch) = 0;
        virtual void FinishRemovals() = 0;
        virtual bool Has(Entity entity) const = 0;
        virtual uint64_t Size() const = 0;
        /// Untyped address of the ComponentPool<T> inside.
        virtual void* GetPool() const = 0;
    };

    /// The storage of component type T: exactly one ComponentPool<T>.
    template <typename T>
    class StorageWrapper final : public StorageBase {
    public:
        void Remove(Entity entity) override { pool.Remove(entity); }
        void RemoveDeferred(std::span<const Entity> batch) override { pool.RemoveDeferred(batch); }
        void FinishRemovals() override { pool.FinishRemovals(); }
        bool Has(Entity entity) const override { return pool.Has(entity); }
        uint64_t Size() const override { return pool.Size(); }
        void* GetPool() const override { return const_cast<ComponentPool<T>*>(&pool); }

        ComponentPool<T> pool;
    };

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// A new live entity without components.
    Entity CreateEntity();
    /// Queues the entity for destruction at the next Update; 0, stale, dead and queued ids are ignored.
    /// It keeps its components until then but is no longer valid.
    void DestroyEntity(Entity entity);
    /// True when the entity is live and not queued for destruction.
    bool IsValid(Entity entity) const;
    /// Runs the queued destructions, then every system's update (without the lock).
    void Update(float dt);
    /// Empties the world for a new scene: every component and storage goes, ids restart at 1. Systems stay
    /// and are not told.
    void Clear();

    /// The entity registered under a non-empty name (the last in storage order wins), or 0.
    Entity FindEntityByName(const std::string& name);
    /// Makes the next FindEntityByName rebuild the name index; call after writing a name in place.
    void MarkNameIndexDirty();

    /// Live entities (creation order, a destroyed one's place taken by the last). No lock.
    const std::vector<Entity>& GetAllEntities() const { return m_EntityAllocator.GetLiveEntities(); }

    /// Constructs a system from the arguments and takes ownership of it. No lock; existing components are
    /// not reported to it and it is not initialised.
    template <typename T, typename... Args>
    T* AddSystem(Args&&... args)
    {
        auto system = std::make_unique<T>(std::forward<Args>(args)...);
        T* result = system.get();
        AdoptSystem(std::move(system));
        return result;
    }

    /// Stores value as the entity's T (assigning over an existing one, which no system hears about) and
    /// returns its address. The entity is not checked. Exists for the storable kinds of ComponentList.h.
    template <typename T>
    T* AddComponent(Entity entity, const T& value);
    /// Removes the entity's T and tells every system; nothing when it has none.
    template <typename T>
    void RemoveComponent(Entity entity);
    /// T's pool, created empty when missing; call with the mutex held.
    template <typename T>
    ComponentPool<T>* GetOrCreatePool();

    /// The entity's T, or null. Locks for the lookup only; the address is used after the lock is released.
    /// For a type of kNotesWrites the entity is noted in T's pool as written.
    template <typename T>
    T* GetComponent(Entity entity)
    {
        if constexpr (kNotesWrites<T>) {
            return m_Mutex.WithHold([this, entity]() noexcept { return LookUpForWriting<T>(entity); });
        } else {
            return m_Mutex.WithHold([this, entity]() noexcept { return LookUp<T>(entity); });
        }
    }
    template <typename T>
    const T* GetComponent(Entity entity) const
    {
        return m_Mutex.WithHold([this, entity]() noexcept -> const T* { return LookUp<T>(entity); });
    }

    /// True when the entity has a T; locks like GetComponent.
    template <typename T>
    bool HasComponent(Entity entity) const
    {
        return GetComponent<T>(entity) != nullptr;
    }

    /// T's pool, or null when T has no storage. No lock; never creates one.
    template <typename T>
    ComponentPool<T>* FindPool() const
    {
        StorageBase* storage = FindStorage(ComponentTypeRegistry::TypeIndexOf<T>());
        return storage != nullptr ? &static_cast<StorageWrapper<T>*>(storage)->pool : nullptr;
    }

    /// The entities that have a T, in the pool's dense order: the pool's own live list, not a copy, or a
    /// shared empty list. No lock; walk a copy when the walk adds or removes T.
    template <typename T>
    const std::vector<Entity>& GetEntitiesWith() const
    {
        const ComponentPool<T>* pool = FindPool<T>();
        return pool != nullptr ? pool->GetEntities() : EmptyEntityList();
    }

    /// Changes whenever a component is added or removed, an entity destroyed or the World cleared: what was
    /// found in the storages (component addresses, the pools and their lists) holds while it stays the same. No
    /// two Worlds share a version.
    uint64_t GetStructureVersion() const { return m_StructureVersion; }

    /// The World's mutex, for callers that look into a storage directly or batch several operations
    /// (std::lock_guard lock(world.GetMutex())); the lookups inside a held batch take no lock of their own.
    WorldMutex& GetMutex() const { return m_Mutex; }

private:
    /// Storage slots held in the World itself; more than there are component types.
    static constexpr uint32_t kPlacedStorages = 256;

    static const std::vector<Entity>& EmptyEntityList();

    /// The entity's T, or null; call with the mutex held. Cannot throw, so that a hold around it needs no
    /// unwinding path and compiles to straight code.
    template <typename T>
    T* LookUp(Entity entity) const noexcept
    {
        ComponentPool<T>* pool = LookUpPool<T>();
        return pool != nullptr ? pool->Get(entity) : nullptr;
    }

    /// T's pool for a look-up, or null; call with the mutex held.
    template <typename T>
    ComponentPool<T>* LookUpPool() const noexcept
    {
        // A type not registered yet has index 0, whose slot is always empty.
        StorageBase* storage = FindStorage(ComponentTypeRegistry::KnownTypeIndexOf<T>());
        if (storage == nullptr) [[unlikely]] {
            // Every typed operation registers the type it asks about.
            ComponentTypeRegistry::NoteRequest<T>();
            return nullptr;
        }
        return &static_cast<StorageWrapper<T>*>(storage)->pool;
    }

    /// LookUp that notes a found T as written in its pool; call with the mutex held.
    template <typename T>
    T* LookUpForWriting(Entity entity) const noexcept
    {
        ComponentPool<T>* pool = LookUpPool<T>();
        T* found = pool != nullptr ? pool->Get(entity) : nullptr;
        if (found != nullptr) {
            pool->NoteWritten(entity);
        }
        return found;
    }

    /// AddComponent's path for a value that lives in the pool it is added to, which the append can move.
    template <typename T>
    [[gnu::noinline, gnu::cold]] T* AddCopyOfOwnComponent(ComponentPool<T>& pool, Entity entity, const T& value);
    /// Tells the systems about the entity's new T, just added at added, and returns where it is now.
    template <typename T>
    T* AnnounceAdded(ComponentPool<T>& pool, Entity entity, T& added);

    StorageBase* FindStorage(uint32_t typeIndex) const noexcept
    {
        if (typeIndex < kPlacedStorages) [[likely]] {
            return m_Storages[typeIndex].get();
        }
        const size_t later = typeIndex - kPlacedStorages;
        return later < m_LaterStorages.size() ? m_LaterStorages[later].get() : nullptr;
    }
    void AdoptStorage(uint32_t typeIndex, std::unique_ptr<StorageBase> storage);
    void AdoptSystem(std::unique_ptr<ISystem> system);
    void NotifyComponentRemoved(Entity entity);
    struct DestroyedRun;
    /// Detaches children and parent, tells the systems, drops every component and frees the id; the
    /// storage removals may wait in the run (see DestroyedRun). Runs inside Update's hold of the mutex.
    void DestroyEntityImmediate(Entity entity, DestroyedRun& run);
    /// Detaching steps of DestroyEntityImmediate: the entity's children lose their parent, its parent the
    /// child.
    void DetachFromHierarchy(Entity entity, DestroyedRun& run);
    /// Makes the storage removals that wait in the run.
    void RemoveDestroyedRun(DestroyedRun& run);
    /// Settles the removals that the destruction step deferred in every storage.
    void FinishRemovals();
    void RebuildNameIndex();
    void DropAllStorages();

    EntityAllocator m_EntityAllocator;
    std::unique_ptr<SystemManager> m_SystemManager;
    /// Storages by component type index, null where a type has none: the first ones inside the World itself,
    /// so that a lookup compares the index against a constant and loads the slot without a pointer to it.
    std::array<std::unique_ptr<StorageBase>, kPlacedStorages> m_Storages;
    /// The storages of indices from kPlacedStorages on (more types than the system has).
    std::vector<std::unique_ptr<StorageBase>> m_LaterStorages;
    /// The storages that exist, so that destroying an entity visits only those.
    std::vector<StorageBase*> m_ExistingStorages;
    /// The name index and the set of queued destructions; their hash tables stay out of this header.
    struct Lookups;
    std::unique_ptr<Lookups> m_Lookups;
    bool m_NameIndexDirty = true;
    uint64_t m_StructureVersion = 0;
    mutable WorldMutex m_Mutex;
    std::vector<Entity> m_PendingDestroy;
};

} // namespace Orvek::ECS
