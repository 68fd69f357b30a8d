#include "ECS/EntityAllocator.h"

#include <algorithm>
#include <cstddef>

namespace Orvek::ECS {

EntityAllocator::EntityAllocator() { Clear(); }

Entity EntityAllocator::Create()
{
    // Everything that can throw happens before the allocator commits to the index.
    const bool reuse = !m_FreeIndices.empty();
    const uint32_t index = reuse ? m_FreeIndices.back() : m_NextIndex;
    if (index >= m_Slots.size()) {
        // Doubling keeps a run of creations from stopping at every new index; spare indices are not live.
        m_Slots.resize(std::max(static_cast<size_t>(index) + 1, m_Slots.size() * 2));
    }
    Slot& slot = m_Slots[index];
    const Entity entity = MakeEntity(slot.generation, index);
    m_LiveEntities.push_back(entity);

    if (reuse) {
        m_FreeIndices.pop_back();
    } else {
        ++m_NextIndex;
    }
    slot.livePosition = static_cast<uint32_t>(m_LiveEntities.size() - 1);
    return entity;
}

void EntityAllocator::Destroy(Entity entity)
{
    if (!IsAlive(entity)) {
        return;
    }
    const uint32_t index = EntityIndex(entity);
    m_FreeIndices.push_back(index); // the only step that can throw, so it goes first
    Slot& slot = m_Slots[index];
    const uint32_t position = slot.livePosition;
    const Entity last = m_LiveEntities.back();
    m_LiveEntities[position] = last;
    m_Slots[EntityIndex(last)].livePosition = position;
    m_LiveEntities.pop_back();
    // After the move, which writes this very slot when the entity was the last in the list.
    slot.livePosition = kNotLive;
    ++slot.generation;
}

void EntityAllocator::Clear()
{
    m_Slots.assign(1, Slot{});
    m_LiveEntities.clear();
    m_FreeIndices.clear();
    m_NextIndex = 1;
}

} // namespace Orvek::ECS
