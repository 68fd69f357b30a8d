#pragma once

#include <cstdint>
#include <vector>

#include "ECS/Entity.h"

namespace Orvek::ECS {

/// Hands out and takes back entity ids. Index 0 is reserved; a freed index is reused last-freed-first with
/// its generation raised by one, so an id kept past its entity's destruction never becomes live again.
/// No lock of its own: the World calls it under its mutex.
class EntityAllocator {
public:
    EntityAllocator();

    /// A new live id: the most recently freed index with its current generation, else the next new index.
    Entity Create();
    /// Frees a live id; 0, stale, unknown and already destroyed ids are ignored.
    void Destroy(Entity entity);
    /// True when the id's index is live with the id's generation.
    bool IsAlive(Entity entity) const
    {
        const uint32_t index = EntityIndex(entity);
        return entity != kNullEntity && index < generations.size() && aliveFlags[index] != 0 &&
               generations[index] == EntityGeneration(entity);
    }
    /// Forgets every entity; ids restart at 1 with generation 0.
    void Clear();

    /// Live entities in creation order, except that a destruction moves the last one into the gap.
    const std::vector<Entity>& GetLiveEntities() const { return liveEntities; }

private:
    std::vector<uint32_t> generations; ///< per index, its current generation
    std::vector<uint8_t> aliveFlags;   ///< per index, 1 while live
    std::vector<Entity> liveEntities;
    std::vector<uint32_t> freeIndices; ///< used as a stack
    uint32_t nextIndex = 1;
    /// Per index, the position of its live id in liveEntities, so that destruction needs no search.
    std::vector<uint32_t> livePositions;
};

} // namespace Orvek::ECS
