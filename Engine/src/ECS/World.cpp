#include "ECS/World.h"

#include <algorithm>

#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/SystemManager.h"

namespace Orvek::ECS {

World::World() : systemManager(std::make_unique<SystemManager>()) {}

World::~World()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        pendingDestroy.clear();
        pendingDestroySet.clear();
        DropAllStorages();
        entityAllocator.Clear();
        nameIndex.clear();
        nameIndexDirty = true;
    }
    // Systems go with the members, after every component is gone.
}

Entity World::CreateEntity()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return entityAllocator.Create();
}

void World::DestroyEntity(Entity entity)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!entityAllocator.IsAlive(entity) || pendingDestroySet.contains(entity)) {
        return;
    }
    pendingDestroy.push_back(entity);
    try {
        pendingDestroySet.insert(entity);
    } catch (...) {
        pendingDestroy.pop_back();
        throw;
    }
}

bool World::IsValid(Entity entity) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return entityAllocator.IsAlive(entity) && !pendingDestroySet.contains(entity);
}

void World::Update(float dt)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!pendingDestroy.empty()) {
            // Destructions requested while these run (by a system's handler) wait for the next update.
            std::vector<Entity> batch;
            batch.swap(pendingDestroy);
            pendingDestroySet.clear();
            for (const Entity entity : batch) {
                DestroyEntityImmediate(entity);
            }
        }
    }
    systemManager->UpdateAll(dt);
}

void World::DestroyEntityImmediate(Entity entity)
{
    if (!entityAllocator.IsAlive(entity)) {
        return;
    }

    if (const ChildrenComponent* children = GetComponent<ChildrenComponent>(entity)) {
        const std::vector<Entity> childList = children->children;
        for (const Entity child : childList) {
            if (!entityAllocator.IsAlive(child)) {
                continue;
            }
            // A child that has since moved to another parent keeps it.
            ParentComponent* parent = GetComponent<ParentComponent>(child);
            if (parent != nullptr && parent->parent == entity) {
                parent->parent = kNullEntity;
                RemoveComponent<ParentComponent>(child);
            }
        }
    }

    if (const ParentComponent* parent = GetComponent<ParentComponent>(entity)) {
        const Entity parentEntity = parent->parent;
        if (parentEntity != kNullEntity && entityAllocator.IsAlive(parentEntity)) {
            if (ChildrenComponent* siblings = GetComponent<ChildrenComponent>(parentEntity)) {
                std::erase(siblings->children, entity);
            }
        }
    }

    // Once, while every component is still readable.
    NotifyComponentRemoved(entity);

    for (size_t i = 0; i < existingStorages.size(); ++i) {
        existingStorages[i]->Remove(entity);
    }
    entityAllocator.Destroy(entity);
    nameIndexDirty = true;
}

void World::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    pendingDestroy.clear();
    pendingDestroySet.clear();
    DropAllStorages();
    entityAllocator.Clear();
    nameIndex.clear();
    nameIndexDirty = true;
}

void World::DropAllStorages()
{
    existingStorages.clear();
    storages.clear();
}

Entity World::FindEntityByName(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (nameIndexDirty) {
        RebuildNameIndex();
    }
    const auto it = nameIndex.find(name);
    return it != nameIndex.end() ? it->second : kNullEntity;
}

void World::MarkNameIndexDirty()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    nameIndexDirty = true;
}

void World::RebuildNameIndex()
{
    nameIndex.clear();
    if (const ComponentPool<NameComponent>* pool = FindPool<NameComponent>()) {
        const std::vector<Entity>& entities = pool->GetEntities();
        const std::span<const NameComponent> names = pool->GetComponents();
        for (size_t i = 0; i < entities.size(); ++i) {
            if (!names[i].name.empty()) {
                nameIndex[names[i].name] = entities[i];
            }
        }
    }
    nameIndexDirty = false;
}

const std::vector<Entity>& World::EmptyEntityList()
{
    static const std::vector<Entity> empty;
    return empty;
}

void World::AdoptStorage(uint32_t typeIndex, std::unique_ptr<StorageBase> storage)
{
    // Grow both lists before taking ownership, so a failure leaves the map as it was.
    if (typeIndex >= storages.size()) {
        storages.resize(static_cast<size_t>(typeIndex) + 1);
    }
    existingStorages.push_back(storage.get());
    storages[typeIndex] = std::move(storage);
}

void World::AdoptSystem(std::unique_ptr<ISystem> system) { systemManager->AddSystem(std::move(system)); }

void World::NotifyComponentAdded(Entity entity) { systemManager->NotifyComponentAdded(entity); }

void World::NotifyComponentRemoved(Entity entity) { systemManager->NotifyComponentRemoved(entity); }

} // namespace Orvek::ECS
