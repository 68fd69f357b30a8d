#pragma once

// A flat map from entity to value: the values sit in one array (walked in insertion order until an erase moves
// the last one into the gap) and an open-addressing index finds them, so a walk over every body costs no
// pointer chase and a look-up one or two probes.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ECS/Entity.h"

namespace Orvek::Physics {

template <typename Value>
class DenseEntityMap {
public:
    using Item = std::pair<ECS::Entity, Value>;

    size_t Size() const { return m_Items.size(); }
    bool Empty() const { return m_Items.empty(); }

    void Clear()
    {
        m_Items.clear();
        m_Slots.assign(m_Slots.size(), 0u);
    }

    /// The entity's value, or null.
    Value* Find(ECS::Entity entity)
    {
        const uint32_t slot = SlotOf(entity);
        return slot != kNotFound ? &m_Items[m_Slots[slot] - 1].second : nullptr;
    }
    const Value* Find(ECS::Entity entity) const { return const_cast<DenseEntityMap*>(this)->Find(entity); }
    bool Contains(ECS::Entity entity) const { return SlotOf(entity) != kNotFound; }

    /// Stores value under the entity, over any value it had, and returns where it now lives (valid until the
    /// next insertion or erase).
    Value& Insert(ECS::Entity entity, Value value)
    {
        if (Value* existing = Find(entity)) {
            *existing = std::move(value);
            return *existing;
        }
        if ((m_Items.size() + 1) * 2 > m_Slots.size()) {
            Grow();
        }
        m_Items.emplace_back(entity, std::move(value));
        m_Slots[FreeSlotFor(entity)] = static_cast<uint32_t>(m_Items.size());
        return m_Items.back().second;
    }

    /// Removes the entity's value; the last value takes its place in the walk order.
    bool Erase(ECS::Entity entity)
    {
        const uint32_t slot = SlotOf(entity);
        if (slot == kNotFound) {
            return false;
        }
        const uint32_t position = m_Slots[slot] - 1;
        RemoveSlot(slot);
        const uint32_t last = static_cast<uint32_t>(m_Items.size() - 1);
        if (position != last) {
            m_Slots[SlotOf(m_Items[last].first)] = position + 1;
            m_Items[position] = std::move(m_Items[last]);
        }
        m_Items.pop_back();
        return true;
    }

    auto begin() { return m_Items.begin(); }
    auto end() { return m_Items.end(); }
    auto begin() const { return m_Items.begin(); }
    auto end() const { return m_Items.end(); }

private:
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;

    uint32_t Mask() const { return static_cast<uint32_t>(m_Slots.size() - 1); }

    uint32_t Home(ECS::Entity entity) const
    {
        // Fibonacci hashing spreads consecutive entity indices over the whole table.
        return static_cast<uint32_t>((entity * 0x9E3779B97F4A7C15ull) >> 32) & Mask();
    }

    uint32_t SlotOf(ECS::Entity entity) const
    {
        if (m_Slots.empty()) {
            return kNotFound;
        }
        for (uint32_t slot = Home(entity);; slot = (slot + 1) & Mask()) {
            const uint32_t stored = m_Slots[slot];
            if (stored == 0) {
                return kNotFound;
            }
            if (m_Items[stored - 1].first == entity) {
                return slot;
            }
        }
    }

    uint32_t FreeSlotFor(ECS::Entity entity) const
    {
        uint32_t slot = Home(entity);
        while (m_Slots[slot] != 0) {
            slot = (slot + 1) & Mask();
        }
        return slot;
    }

    /// Empties the slot and shifts later members of its probe run back, so no tombstones are needed.
    void RemoveSlot(uint32_t hole)
    {
        for (uint32_t next = (hole + 1) & Mask(); m_Slots[next] != 0; next = (next + 1) & Mask()) {
            const uint32_t home = Home(m_Items[m_Slots[next] - 1].first);
            // The entry may move into the hole only when the hole lies on its path from home to where it is.
            if (((next - home) & Mask()) >= ((next - hole) & Mask())) {
                m_Slots[hole] = m_Slots[next];
                hole = next;
            }
        }
        m_Slots[hole] = 0;
    }

    void Grow()
    {
        m_Slots.assign(m_Slots.empty() ? 16 : m_Slots.size() * 2, 0u);
        for (uint32_t i = 0; i < m_Items.size(); ++i) {
            m_Slots[FreeSlotFor(m_Items[i].first)] = i + 1;
        }
    }

    std::vector<Item> m_Items;
    std::vector<uint32_t> m_Slots; ///< position in m_Items plus one; 0 is empty
};

} // namespace Orvek::Physics
