#include "ECS/World.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/SystemManager.h"

namespace Orvek::ECS {

struct World::Lookups {
    std::unordered_map<std::string, Entity> nameIndex;
    /// The pending-destroy set as one flag per entity index: a queued entity is live, so its index names it
    /// alone until it is destroyed, and a test is one load instead of a hash lookup.
    std::vector<uint8_t> pendingDestroyFlags;

    bool IsPending(Entity entity) const
    {
        const uint32_t index = EntityIndex(entity);
        return index < pendingDestroyFlags.size() && pendingDestroyFlags[index] != 0;
    }
    void MarkPending(Entity entity)
    {
        const uint32_t index = EntityIndex(entity);
        if (index >= pendingDestroyFlags.size()) {
            pendingDestroyFlags.resize(
                std::max<size_t>(static_cast<size_t>(index) + 1, pendingDestroyFlags.size() * 2));
        }
        pendingDestroyFlags[index] = 1;
    }
    void ClearPending(Entity entity)
    {
        const uint32_t index = EntityIndex(entity);
        if (index < pendingDestroyFlags.size()) {
            pendingDestroyFlags[index] = 0;
        }
    }
};

namespace {

/// Each World's structure versions start in a range of their own: a World made where another was is not taken
/// for it by a reader that kept the old one's address and version.
uint64_t FirstStructureVersion()
{
    static std::atomic<uint64_t> worlds{0};
    return worlds.fetch_add(1, std::memory_order_relaxed) << 32;
}

} // namespace

World::World()
    : m_SystemManager(std::make_unique<SystemManager>()), m_Lookups(std::make_unique<Lookups>()),
      m_StructureVersion(FirstStructureVersion())
{
}

World::~World()
{
    {
        std::lock_guard<WorldMutex> lock(m_Mutex);
        m_PendingDestroy.clear();
        m_Lookups->pendingDestroyFlags.clear();
        DropAllStorages();
        m_EntityAllocator.Clear();
        m_Lookups->nameIndex.clear();
        m_NameIndexDirty = true;
    }
    // Systems go with the members, after every component is gone.
}

Entity World::CreateEntity()
{
    std::lock_guard<WorldMutex> lock(m_Mutex);
    return m_EntityAllocator.Create();
}

void World::DestroyEntity(Entity entity)
{
    std::lock_guard<WorldMutex> lock(m_Mutex);
    if (!m_EntityAllocator.IsAlive(entity) || m_Lookups->IsPending(entity)) {
        return;
    }
    m_PendingDestroy.push_back(entity);
    try {
        m_Lookups->MarkPending(entity);
    } catch (...) {
        m_PendingDestroy.pop_back();
        throw;
    }
}

bool World::IsValid(Entity entity) const
{
    std::lock_guard<WorldMutex> lock(m_Mutex);
    return m_EntityAllocator.IsAlive(entity) && !m_Lookups->IsPending(entity);
}

/// Entities of one update's batch that are destroyed but not yet removed from the storages. Their removals
/// are made together, one call per storage instead of one per entity and storage. Until code outside the
/// World runs or a component is removed, nothing can tell them apart from removals made one by one, so the
/// run is made before either. The run lives in the front of the batch's own list, which it never overtakes.
struct World::DestroyedRun {
    std::vector<Entity>& entities;
    size_t removed = 0; ///< entities before this one are out of the storages
    size_t end = 0;     ///< entities before this one are destroyed

    bool Waiting() const { return removed != end; }
};

void World::Update(float dt)
{
    {
        std::lock_guard<WorldMutex> lock(m_Mutex);
        if (!m_PendingDestroy.empty()) {
            ++m_StructureVersion;
            // Destructions requested while these run (by a system's handler) wait for the next update.
            std::vector<Entity> batch;
            batch.swap(m_PendingDestroy);
            // Every set flag belongs to an entity of the batch.
            for (const Entity entity : batch) {
                m_Lookups->ClearPending(entity);
            }
            // The storages defer their part of each destruction and settle it in one pass per storage; any
            // access to a storage's dense lists in between (a handler's view, say) settles that one first.
            DestroyedRun run{batch};
            try {
                for (size_t i = 0; i < batch.size(); ++i) {
                    DestroyEntityImmediate(batch[i], run);
                }
            } catch (...) {
                RemoveDestroyedRun(run);
                FinishRemovals();
                throw;
            }
            RemoveDestroyedRun(run);
            FinishRemovals();
            ++m_StructureVersion;
            // The next frame's requests reuse the list's room.
            if (m_PendingDestroy.empty()) {
                batch.clear();
                m_PendingDestroy.swap(batch);
            }
        }
    }
    m_SystemManager->UpdateAll(dt);
}

void World::DestroyEntityImmediate(Entity entity, DestroyedRun& run)
{
    if (!m_EntityAllocator.IsAlive(entity)) {
        return;
    }
    // Without either storage no entity has a parent or children to detach.
    if (FindPool<ChildrenComponent>() != nullptr || FindPool<ParentComponent>() != nullptr) {
        DetachFromHierarchy(entity, run);
    }

    // Once, while every component is still readable.
    if (m_SystemManager->GetSystemCount() != 0) {
        RemoveDestroyedRun(run);
        NotifyComponentRemoved(entity);
    }

    // The run never overtakes the batch: this entity's own place, or one before it, takes it.
    run.entities[run.end++] = entity;
    // A handler may have queued the entity again; the flag must not pass to its index's next holder.
    m_Lookups->ClearPending(entity);
    m_EntityAllocator.Destroy(entity);
    m_NameIndexDirty = true;
}

void World::DetachFromHierarchy(Entity entity, DestroyedRun& run)
{
    // The mutex is held: the pools are read directly. They are looked up again after every call that can
    // reach a system, which may add storages or components.
    const auto* childrenPool = FindPool<ChildrenComponent>();
    if (const ChildrenComponent* children = childrenPool != nullptr ? childrenPool->Get(entity) : nullptr) {
        const std::vector<Entity> childList = children->children;
        for (const Entity child : childList) {
            if (!m_EntityAllocator.IsAlive(child)) {
                continue;
            }
            // A child that has since moved to another parent keeps it.
            ComponentPool<ParentComponent>* parentPool = FindPool<ParentComponent>();
            ParentComponent* parent = parentPool != nullptr ? parentPool->Get(child) : nullptr;
            if (parent != nullptr && parent->parent == entity) {
                parent->parent = kNullEntity;
                RemoveDestroyedRun(run);
                RemoveComponent<ParentComponent>(child);
            }
        }
    }

    const auto* parentPool = FindPool<ParentComponent>();
    if (const ParentComponent* parent = parentPool != nullptr ? parentPool->Get(entity) : nullptr) {
        const Entity parentEntity = parent->parent;
        if (parentEntity != kNullEntity && m_EntityAllocator.IsAlive(parentEntity)) {
            ComponentPool<ChildrenComponent>* siblingPool = FindPool<ChildrenComponent>();
            if (ChildrenComponent* siblings = siblingPool != nullptr ? siblingPool->Get(parentEntity) : nullptr) {
                std::erase(siblings->children, entity);
            }
        }
    }
}

void World::RemoveDestroyedRun(DestroyedRun& run)
{
    if (!run.Waiting()) {
        return;
    }
    const std::span<const Entity> waiting(run.entities.data() + run.removed, run.end - run.removed);
    // Should a storage run out of memory, Update asks them all again: a removal already made is not made twice.
    for (size_t i = 0; i < m_ExistingStorages.size(); ++i) {
        m_ExistingStorages[i]->RemoveDeferred(waiting);
    }
    run.removed = run.end;
}

void World::FinishRemovals()
{
    for (size_t i = 0; i < m_ExistingStorages.size(); ++i) {
        m_ExistingStorages[i]->FinishRemovals();
    }
}

void World::Clear()
{
    std::lock_guard<WorldMutex> lock(m_Mutex);
    ++m_StructureVersion;
    m_PendingDestroy.clear();
    m_Lookups->pendingDestroyFlags.clear();
    DropAllStorages();
    m_EntityAllocator.Clear();
    m_Lookups->nameIndex.clear();
    m_NameIndexDirty = true;
}

void World::DropAllStorages()
{
    m_ExistingStorages.clear();
    for (std::unique_ptr<StorageBase>& storage : m_Storages) {
        storage.reset();
    }
    m_LaterStorages.clear();
}

Entity World::FindEntityByName(const std::string& name)
{
    std::lock_guard<WorldMutex> lock(m_Mutex);
    if (m_NameIndexDirty) {
        RebuildNameIndex();
    }
    const auto it = m_Lookups->nameIndex.find(name);
    return it != m_Lookups->nameIndex.end() ? it->second : kNullEntity;
}

void World::MarkNameIndexDirty()
{
    std::lock_guard<WorldMutex> lock(m_Mutex);
    m_NameIndexDirty = true;
}

void World::RebuildNameIndex()
{
    m_Lookups->nameIndex.clear();
    if (const ComponentPool<NameComponent>* pool = FindPool<NameComponent>()) {
        const std::vector<Entity>& entities = pool->GetEntities();
        const std::span<const NameComponent> names = pool->GetComponents();
        for (size_t i = 0; i < entities.size(); ++i) {
            if (!names[i].name.empty()) {
                m_Lookups->nameIndex[names[i].name] = entities[i];
            }
        }
    }
    m_NameIndexDirty = false;
}

const std::vector<Entity>& World::EmptyEntityList()
{
    static const std::vector<Entity> empty;
    return empty;
}

void World::AdoptStorage(uint32_t typeIndex, std::unique_ptr<StorageBase> storage)
{
    // Grow the lists before taking ownership, so a failure leaves the map as it was.
    std::unique_ptr<StorageBase>* slot = nullptr;
    if (typeIndex < kPlacedStorages) {
        slot = &m_Storages[typeIndex];
    } else {
        const size_t later = typeIndex - kPlacedStorages;
        if (later >= m_LaterStorages.size()) {
            m_LaterStorages.resize(later + 1);
        }
        slot = &m_LaterStorages[later];
    }
    m_ExistingStorages.push_back(storage.get());
    *slot = std::move(storage);
}

void World::AdoptSystem(std::unique_ptr<ISystem> system) { m_SystemManager->AddSystem(std::move(system)); }

void World::NotifyComponentRemoved(Entity entity) { m_SystemManager->NotifyComponentRemoved(entity); }

} // namespace Orvek::ECS
