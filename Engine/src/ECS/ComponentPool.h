#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ECS/Entity.h"

namespace Orvek::ECS {

/// Sparse set of one component type: the components of all entities contiguous in dense order, their
/// entity ids in a parallel list, and a sparse index from entity index to the holder's generation (high 32
/// bits) and dense position (low 32 bits). Keeping the generation in the slot lets a lookup check the id
/// without loading the entity list, so it costs two dependent loads instead of three.
/// An address inside the pool stays valid only until the next Emplace or Remove on it. No lock of its own.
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
        const uint32_t index = EntityIndex(entity);
        if (index < sparse.size() && sparse[index] != kFreeSlot) {
            RemoveAt(SlotPosition(sparse[index]));
        }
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
        const uint64_t position = DensePosition(entity);
        if (position != kAbsent) {
            RemoveAt(position);
        }
    }

    /// The id whose T sits in the slot of this entity index, or 0 when the slot is free.
    Entity HolderAt(uint32_t index) const
    {
        return index < sparse.size() && sparse[index] != kFreeSlot ? entities[SlotPosition(sparse[index])]
                                                                   : kNullEntity;
    }

    /// True when value is one of this pool's own components (an append could move it).
    bool Contains(const T* value) const
    {
        // Compared as addresses: an arbitrary pointer need not be ordered against the array's.
        const auto at = reinterpret_cast<uintptr_t>(value);
        const auto begin = reinterpret_cast<uintptr_t>(components.data());
        return !components.empty() && at >= begin && at < begin + components.size() * sizeof(T);
    }

    /// Number of stored components.
    uint64_t Size() const { return components.size(); }

    /// Entity ids in dense order, parallel to GetComponents().
    const std::vector<Entity>& GetEntities() const { return entities; }
    /// Components in dense order; the span stays valid until the next Emplace or Remove.
    std::span<T> GetComponents() { return components; }
    std::span<const T> GetComponents() const { return components; }
    /// Sparse index length; it follows the largest entity index ever stored and never shrinks.
    size_t GetSparseSize() const { return sparse.size(); }

    /// Dense position of the entity's T, or kAbsent.
    uint64_t DensePosition(Entity entity) const
    {
        const uint32_t index = EntityIndex(entity);
        if (index >= sparse.size()) {
            return kAbsent;
        }
        const uint64_t slot = sparse[index];
        // A free slot never matches: its position half is all ones, which no stored slot has.
        return (slot >> 32) == EntityGeneration(entity) && slot != kFreeSlot ? SlotPosition(slot) : kAbsent;
    }

private:
    /// Sparse slot of an entity index that holds no T.
    static constexpr uint64_t kFreeSlot = ~uint64_t{0};

    static uint64_t MakeSlot(Entity holder, uint64_t position)
    {
        return (static_cast<uint64_t>(EntityGeneration(holder)) << 32) | static_cast<uint32_t>(position);
    }
    static uint64_t SlotPosition(uint64_t slot) { return static_cast<uint32_t>(slot); }

    void RemoveAt(uint64_t position)
    {
        const uint32_t index = EntityIndex(entities[position]);
        const uint64_t last = components.size() - 1;
        if (position != last) {
            components[position] = std::move(components[last]);
            entities[position] = entities[last];
            sparse[EntityIndex(entities[position])] = MakeSlot(entities[position], position);
        }
        components.pop_back();
        entities.pop_back();
        sparse[index] = kFreeSlot;
    }

    std::vector<Entity> entities;
    std::vector<T> components;
    std::vector<uint64_t> sparse;
};

} // namespace Orvek::ECS
