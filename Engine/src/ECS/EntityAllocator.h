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
        // Index 0 is never live, so the null id needs no test of its own.
        const uint32_t index = EntityIndex(entity);
        return index < m_Slots.size() && m_Slots[index].livePosition != kNotLive &&
               m_Slots[index].generation == EntityGeneration(entity);
    }
    /// Forgets every entity; ids restart at 1 with generation 0.
    void Clear();

    /// Live entities in creation order, except that a destruction moves the last one into the gap.
    const std::vector<Entity>& GetLiveEntities() const { return m_LiveEntities; }

private:
    /// The live position of an index that is not live. No live entity sits there: index 0 is never live, so
    /// there are fewer live entities than 32-bit indices.
    static constexpr uint32_t kNotLive = ~uint32_t{0};

    /// What the allocator keeps per index, together, so that creating or destroying touches one place.
    struct Slot {
        uint32_t generation = 0;          ///< the index's current generation
        uint32_t livePosition = kNotLive; ///< where its live id sits in m_LiveEntities, or kNotLive
    };

    std::vector<Slot> m_Slots;
    std::vector<Entity> m_LiveEntities;
    std::vector<uint32_t> m_FreeIndices; ///< used as a stack
    uint32_t m_NextIndex = 1;
};

} // namespace Orvek::ECS
