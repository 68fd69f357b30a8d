#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/WriteNotes.h"

namespace Orvek::ECS {

/// std::allocator, except that an element is destroyed by its own type's destructor, not through the
/// virtual one it may inherit: a pool holds exactly its T, and a dispatched call per element would cost
/// more than the element's whole destruction whenever the pool grows, settles or goes.
template <typename T>
struct ExactTypeAllocator : std::allocator<T> {
    using value_type = T;
    ExactTypeAllocator() noexcept = default;
    template <typename U>
    ExactTypeAllocator(const ExactTypeAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void destroy(U* element) noexcept
    {
        element->U::~U();
    }
};

/// Sparse set of one component type: the components of all entities contiguous in dense order, their
/// entity ids in a parallel list, and a sparse index from entity index to the holder's generation (high 32
/// bits) and dense position (low 32 bits). Keeping the generation in the slot lets a lookup check the id
/// without loading the entity list, so it costs two dependent loads instead of three.
/// An address inside the pool stays valid only until the next Emplace, Remove or FinishRemovals on it. No
/// lock of its own.
///
/// Removals can be deferred (RemoveDeferred): the component leaves the lookups at once, and the dense lists
/// are settled later, in one pass, to exactly the order that removing one at a time would have left. Any
/// access to the dense lists settles them first, so the deferral shows only in its cost.
template <typename T>
class ComponentPool {
public:
    /// Dense position that means absent (also the answer of DensePosition for an id without a T).
    static constexpr uint64_t kAbsent = ~uint64_t{0};

    /// True when this very id (index and generation) has a T.
    bool Has(Entity entity) const { return DensePosition(entity) != kAbsent; }

    /// The entity's T, or null.
    T* Get(Entity entity)
    {
        const uint64_t position = DensePosition(entity);
        return position != kAbsent ? &components[position] : nullptr;
    }
    const T* Get(Entity entity) const { return const_cast<ComponentPool*>(this)->Get(entity); }

    /// Appends a T built from the arguments (a default T without any) for an entity whose index holds none
    /// in this pool; the caller checks first. An index still held by another generation (an add to a stale
    /// id) is handed to the new id. The arguments must not refer into this pool.
    template <typename... Args>
    T& Emplace(Entity entity, Args&&... args)
    {
        FinishRemovals();
        const uint32_t index = EntityIndex(entity);
        if (!IsFree(index)) {
            RemoveAt(SlotPosition(sparse[index]));
        }
        return EmplaceAtFree(entity, std::forward<Args>(args)...);
    }

    /// Emplace for an entity whose index the caller has found free (IsFree): no slot to hand over.
    template <typename... Args>
    T& EmplaceAtFree(Entity entity, Args&&... args)
    {
        FinishRemovals();
        if (components.size() >= kMaxPositions) {
            throw std::length_error("ComponentPool: too many components");
        }
        const uint32_t index = EntityIndex(entity);
        const uint64_t position = components.size();
        entities.push_back(entity);
        try {
            components.emplace_back(std::forward<Args>(args)...);
            if (index >= sparse.size()) {
                size_t grown = sparse.size() * 2 > 64 ? sparse.size() * 2 : 64;
                if (grown < static_cast<size_t>(index) + 1) {
                    grown = static_cast<size_t>(index) + 1;
                }
                sparse.resize(grown, kFreeSlot);
            }
        } catch (...) {
            // Keep the three lists in step when memory runs out half-way.
            if (components.size() > position) {
                components.pop_back();
            }
            entities.pop_back();
            throw;
        }
        sparse[index] = MakeSlot(entity, position);
        return components.back();
    }

    /// Removes the entity's T by moving the last component into its place; no effect without one.
    void Remove(Entity entity)
    {
        FinishRemovals();
        const uint64_t position = DensePosition(entity);
        if (position != kAbsent) {
            RemoveAt(position);
        }
    }

    /// Removes the entity's T from the lookups now and from the dense lists at the next FinishRemovals (or
    /// any access to them); no effect without one. Costs no move until then.
    void RemoveDeferred(Entity entity)
    {
        if (DensePosition(entity) != kAbsent) {
            const uint32_t index = EntityIndex(entity);
            pendingRemovals.push_back(index);
            sparse[index] |= kRemovedBit;
        }
    }

    /// RemoveDeferred for each entity in turn.
    void RemoveDeferred(std::span<const Entity> batch)
    {
        if (batch.size() == 1) {
            RemoveDeferred(batch.front());
            return;
        }
        // Room for the whole batch first, so that the loop only writes.
        const size_t start = pendingRemovals.size();
        pendingRemovals.resize(start + batch.size());
        uint32_t* next = pendingRemovals.data() + start;
        for (const Entity entity : batch) {
            if (DensePosition(entity) != kAbsent) {
                const uint32_t index = EntityIndex(entity);
                *next++ = index;
                sparse[index] |= kRemovedBit;
            }
        }
        pendingRemovals.resize(static_cast<size_t>(next - pendingRemovals.data()));
    }

    /// Settles the deferred removals, in the order they were made: the dense lists end as if each had been a
    /// Remove. Many removals are settled in one pass over the index lists, then at most one move per
    /// component that stays.
    void FinishRemovals() const
    {
        if (!pendingRemovals.empty()) {
            const_cast<ComponentPool*>(this)->SettleRemovals();
        }
    }

    /// True when no id of this entity index has a T here, not even one whose removal is still to be settled.
    bool IsFree(uint32_t index) const { return index >= sparse.size() || sparse[index] == kFreeSlot; }

    /// The id whose T sits in the slot of this entity index, or 0 when the slot is free.
    Entity HolderAt(uint32_t index) const
    {
        if (index >= sparse.size() || sparse[index] == kFreeSlot || (sparse[index] & kRemovedBit) != 0) {
            return kNullEntity;
        }
        return entities[SlotPosition(sparse[index])];
    }

    /// True when value is one of this pool's own components (an append could move it).
    bool Contains(const T* value) const
    {
        FinishRemovals();
        // Compared as addresses: an arbitrary pointer need not be ordered against the array's.
        const auto at = reinterpret_cast<uintptr_t>(value);
        const auto begin = reinterpret_cast<uintptr_t>(components.data());
        return !components.empty() && at >= begin && at < begin + components.size() * sizeof(T);
    }

    /// Number of stored components.
    uint64_t Size() const
    {
        FinishRemovals();
        return components.size();
    }

    /// Entity ids in dense order, parallel to GetComponents().
    const std::vector<Entity>& GetEntities() const
    {
        FinishRemovals();
        return entities;
    }
    /// Components in dense order; the span stays valid until the next Emplace or Remove.
    std::span<T> GetComponents()
    {
        FinishRemovals();
        return components;
    }
    std::span<const T> GetComponents() const
    {
        FinishRemovals();
        return components;
    }
    /// Sparse index length; it follows the largest entity index ever stored and never shrinks.
    size_t GetSparseSize() const { return sparse.size(); }

    /// Notes that the entity's T may be written (see kNotesWrites). The notes stay bounded: past the pool's
    /// size (or 64) they give way to NotedWritesOverflowed, which stands for every component.
    void NoteWritten(Entity entity) noexcept
    {
        if (notedWritesOverflowed) {
            return;
        }
        const size_t bound = components.size() > 64 ? components.size() : 64;
        if (notedWrites.size() >= bound) {
            notedWritesOverflowed = true;
            notedWrites.clear();
            return;
        }
        try {
            notedWrites.push_back(entity);
        } catch (...) {
            notedWritesOverflowed = true;
            notedWrites.clear();
        }
    }
    /// The entities noted since ClearNotedWrites, in the order noted, repeats included.
    std::span<const Entity> NotedWrites() const { return notedWrites; }
    /// True when more were noted than the notes keep: any component may have been written.
    bool NotedWritesOverflowed() const { return notedWritesOverflowed; }
    /// Forgets the notes; their one reader calls it once it has looked at them.
    void ClearNotedWrites()
    {
        notedWrites.clear();
        notedWritesOverflowed = false;
    }

    /// Dense position of the entity's T, or kAbsent.
    uint64_t DensePosition(Entity entity) const
    {
        // The slot's address is compared with the end instead of the index with the length, which would
        // take a subtraction and a shift more.
        const uintptr_t slot = reinterpret_cast<uintptr_t>(sparse.data()) + uintptr_t{EntityIndex(entity)} * 8;
        if (slot >= reinterpret_cast<uintptr_t>(sparse.data() + sparse.size())) {
            return kAbsent;
        }
        // With the id's generation taken out, a slot of this very id leaves its position; any other
        // generation leaves high bits set, and a free or removed slot the top bit of the position half at
        // least, which no stored position has. One compare settles all of them.
        const uint64_t position = *reinterpret_cast<const uint64_t*>(slot) ^ (entity & kGenerationBits);
        return position < kMaxPositions ? position : kAbsent;
    }

private:
    /// Sparse slot of an entity index that holds no T.
    static constexpr uint64_t kFreeSlot = ~uint64_t{0};
    /// Set in the slot of a deferred removal, which keeps its generation and position until it is settled.
    static constexpr uint64_t kRemovedBit = uint64_t{1} << 31;
    /// Positions stay below the removed bit.
    static constexpr uint64_t kMaxPositions = kRemovedBit;
    /// The generation half of an id or a slot.
    static constexpr uint64_t kGenerationBits = ~uint64_t{0xFFFFFFFF};

    static uint64_t MakeSlot(Entity holder, uint64_t position)
    {
        return (static_cast<uint64_t>(EntityGeneration(holder)) << 32) | static_cast<uint32_t>(position);
    }
    static uint64_t SlotPosition(uint64_t slot) { return slot & (kMaxPositions - 1); }

    void RemoveAt(uint64_t position)
    {
        const uint32_t index = EntityIndex(entities[position]);
        const uint64_t last = components.size() - 1;
        if (position != last) {
            components[position] = std::move(components[last]);
            MoveSlot(last, position);
        }
        components.pop_back();
        entities.pop_back();
        sparse[index] = kFreeSlot;
    }

    /// Moves the id at dense position from to position to (the component is moved by the caller); a
    /// pending removal's slot stays marked.
    void MoveSlot(uint64_t from, uint64_t to)
    {
        const Entity moved = entities[from];
        entities[to] = moved;
        uint64_t& slot = sparse[EntityIndex(moved)];
        slot = MakeSlot(moved, to) | (slot & kRemovedBit);
    }

    void SettleRemovals()
    {
        const uint64_t size = components.size();
        if (pendingRemovals.size() == size) {
            // Every component goes (each pending removal is of a distinct held one): no order to keep.
            for (const uint32_t index : pendingRemovals) {
                sparse[index] = kFreeSlot;
            }
            components.clear();
            entities.clear();
            pendingRemovals.clear();
            return;
        }
        const bool few = pendingRemovals.size() * 4 < size;
        // Allocated before anything changes, so that running out of memory leaves the removals pending.
        std::vector<uint32_t> origins(few ? 0 : size);
        std::vector<uint32_t> removals;
        removals.swap(pendingRemovals);
        if (few) {
            // One Remove each.
            for (const uint32_t index : removals) {
                RemoveAt(SlotPosition(sparse[index]));
            }
        } else {
            // The swaps of one Remove each on the ids alone, keeping the place every id came from, then each
            // remaining component moved once to where its id ended up. An id only ever moves down, so the
            // moves in ascending order read no place they have written.
            for (uint64_t i = 0; i < size; ++i) {
                origins[i] = static_cast<uint32_t>(i);
            }
            uint64_t live = size;
            for (const uint32_t index : removals) {
                const uint64_t position = SlotPosition(sparse[index]);
                const uint64_t last = --live;
                if (position != last) {
                    MoveSlot(last, position);
                    origins[position] = origins[last];
                }
                sparse[index] = kFreeSlot;
            }
            for (uint64_t i = 0; i < live; ++i) {
                if (origins[i] != i) {
                    components[i] = std::move(components[origins[i]]);
                }
            }
            components.erase(components.begin() + static_cast<std::ptrdiff_t>(live), components.end());
            entities.resize(live);
        }
        // Keep the list's room for the next run.
        removals.clear();
        pendingRemovals.swap(removals);
    }

    std::vector<Entity> entities;
    std::vector<T, ExactTypeAllocator<T>> components;
    std::vector<uint64_t> sparse;
    /// Entity indices of the deferred removals, in the order they were made.
    std::vector<uint32_t> pendingRemovals;
    std::vector<Entity> notedWrites;
    bool notedWritesOverflowed = false;
};

} // namespace Orvek::ECS
