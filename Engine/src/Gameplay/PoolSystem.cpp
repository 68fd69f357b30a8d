/*
 * Lends out ready-made entities by pool name, moving each id between a free list and an in-use
 * list. Acquire and Release also update the PoolableComponent through the World stored by
 * SetWorld, while Update and Clear use the World passed to them, so both need to be the same one.
 * Update is the timed way back to the free list and only ages entities that Acquire has marked
 * active.
 */
#include "Gameplay/PoolSystem.h"

#include <algorithm>

#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/World.h"

namespace Orvek::Gameplay {

using namespace ECS;

bool PoolSystem::RegisterPool(const std::string& name, std::vector<Entity> freeEntities, Factory factory)
{
    if (name.empty()) {
        return false;
    }
    // Under a name already taken, the old lists are dropped, but their entities stay in the World.
    m_Pools[name] = Pool{std::move(freeEntities), {}, std::move(factory)};
    return true;
}

void PoolSystem::MarkInUse(Entity entity, bool inUse)
{
    if (m_World == nullptr) {
        return;
    }
    if (auto* poolable = m_World->GetComponent<PoolableComponent>(entity)) {
        // Age restarts on both moves, so each loan gets its full lifetime.
        poolable->isActive = inUse;
        poolable->age = 0.0f;
    }
}

Entity PoolSystem::Acquire(const std::string& name)
{
    const auto found = m_Pools.find(name);
    if (found == m_Pools.end() || found->second.freeEntities.empty()) {
        return kNullEntity;
    }
    Pool& pool = found->second;
    // Last in, first out: from {4, 7} this hands out 7, then 4.
    const Entity entity = pool.freeEntities.back();
    pool.freeEntities.pop_back();
    pool.inUse.push_back(entity);
    // Marked in use, or its lifetime would never bring it back.
    MarkInUse(entity, true);
    return entity;
}

void PoolSystem::Release(const std::string& name, Entity entity)
{
    const auto found = m_Pools.find(name);
    if (found == m_Pools.end()) {
        return;
    }
    Pool& pool = found->second;
    // A second Release finds nothing here, so an id cannot enter the free list twice and go to two
    // holders.
    const auto inUse = std::find(pool.inUse.begin(), pool.inUse.end(), entity);
    if (inUse == pool.inUse.end()) {
        return;
    }
    pool.inUse.erase(inUse);
    pool.freeEntities.push_back(entity);
    MarkInUse(entity, false);
}

void PoolSystem::Update(World* world, float dt)
{
    if (world == nullptr) {
        return;
    }
    for (auto& [name, pool] : m_Pools) {
        for (std::size_t i = 0; i < pool.inUse.size();) {
            const Entity entity = pool.inUse[i];
            auto* poolable = world->GetComponent<PoolableComponent>(entity);
            // A lifetime of 0 or less never runs out; such entities wait for Release.
            if (poolable != nullptr && poolable->isActive && poolable->lifetime > 0.0f) {
                poolable->age += dt;
                // With lifetime 1.0 and dt 0.5, the second Update returns the entity.
                if (poolable->lifetime <= poolable->age) {
                    poolable->isActive = false;
                    poolable->age = 0.0f;
                    pool.freeEntities.push_back(entity);
                    pool.inUse.erase(pool.inUse.begin() + static_cast<std::ptrdiff_t>(i));
                    continue; // the next entity moved into this place
                }
            }
            ++i;
        }
    }
}

void PoolSystem::Clear(World* world)
{
    if (world != nullptr) {
        for (const auto& [name, pool] : m_Pools) {
            for (const Entity entity : pool.freeEntities) {
                world->DestroyEntity(entity);
            }
            for (const Entity entity : pool.inUse) {
                world->DestroyEntity(entity);
            }
        }
    }
    m_Pools.clear();
}

std::size_t PoolSystem::FreeCount(const std::string& name) const
{
    const auto found = m_Pools.find(name);
    // An unknown pool counts as 0, like an exhausted one; HasPool tells them apart.
    return found == m_Pools.end() ? 0 : found->second.freeEntities.size();
}

std::size_t PoolSystem::InUseCount(const std::string& name) const
{
    const auto found = m_Pools.find(name);
    return found == m_Pools.end() ? 0 : found->second.inUse.size();
}

} // namespace Orvek::Gameplay
