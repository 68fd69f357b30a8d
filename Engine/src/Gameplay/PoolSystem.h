#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ECS/Entity.h"
#include "Scripting/ScriptBindingsGameplay.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Gameplay {

/// Named pools of reusable entities: Acquire hands out a free one, Release takes it back, and in-use entities
/// with a PoolableComponent lifetime return by themselves.
class PoolSystem final : public Scripting::IPoolControl {
public:
    /// Makes more entities for a pool; kept for the pool's owner, not called here.
    using Factory = std::function<ECS::Entity()>;

    /// The World whose PoolableComponents Acquire and Release mark in use or free; may be null.
    void SetWorld(ECS::World* world) { m_World = world; }

    /// Adds or replaces the pool of that name with these free entities; false for an empty name.
    bool RegisterPool(const std::string& name, std::vector<ECS::Entity> freeEntities, Factory factory = {});
    bool HasPool(const std::string& name) const { return m_Pools.contains(name); }

    /// The last free entity, now in use (its PoolableComponent too); 0 when the pool is unknown or empty.
    ECS::Entity Acquire(const std::string& name) override;
    /// Back to the free list; nothing when the pool is unknown or the entity not in use there.
    void Release(const std::string& name, ECS::Entity entity) override;
    /// Ages in-use entities and returns those whose lifetime ran out.
    void Update(ECS::World* world, float dt);
    /// Destroys every pooled entity (with a World), then forgets every pool.
    void Clear(ECS::World* world);
    /// Forgets every pool without touching the World: its entities are already gone.
    void DropPools() { m_Pools.clear(); }

    std::size_t FreeCount(const std::string& name) const;
    std::size_t InUseCount(const std::string& name) const;

private:
    struct Pool {
        std::vector<ECS::Entity> freeEntities; ///< handed out from the back
        std::vector<ECS::Entity> inUse;        ///< in the order handed out
        Factory factory;
    };

    void MarkInUse(ECS::Entity entity, bool inUse);

    std::unordered_map<std::string, Pool> m_Pools;
    ECS::World* m_World = nullptr;
};

} // namespace Orvek::Gameplay
