#include "ECS/EntityAllocator.h"

#include <algorithm>
#include <cstddef>

namespace Orvek::ECS {

EntityAllocator::EntityAllocator() { Clear(); }

Entity EntityAllocator::Create()
{
    // Everything that can throw happens before the allocator commits to the index.
    const bool reuse = !freeIndices.empty();
    const uint32_t index = reuse ? freeIndices.back() : nextIndex;
    if (index >= generations.size()) {
        // Doubling keeps a run of creations from stopping at every new index; spare indices are not live.
        const std::size_t size = std::max(static_cast<size_t>(index) + 1, generations.size() * 2);
        generations.resize(size, 0);
        aliveFlags.resize(size, 0);
        livePositions.resize(size, 0);
    }
    const Entity entity = MakeEntity(generations[index], index);
    liveEntities.push_back(entity);

    if (reuse) {
        freeIndices.pop_back();
    } else {
        ++nextIndex;
    }
    livePositions[index] = static_cast<uint32_t>(liveEntities.size() - 1);
    aliveFlags[index] = 1;
    return entity;
}

void EntityAllocator::Destroy(Entity entity)
{
    if (!IsAlive(entity)) {
        return;
    }
    const uint32_t index = EntityIndex(entity);
    freeIndices.push_back(index); // the only step that can throw, so it goes first
    aliveFlags[index] = 0;
    ++generations[index];

    const uint32_t position = livePositions[index];
    const Entity last = liveEntities.back();
    liveEntities[position] = last;
    livePositions[EntityIndex(last)] = position;
    liveEntities.pop_back();
}

void EntityAllocator::Clear()
{
    generations.assign(1, 0);
    aliveFlags.assign(1, 0);
    livePositions.assign(1, 0);
    liveEntities.clear();
    freeIndices.clear();
    nextIndex = 1;
}

} // namespace Orvek::ECS
