#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ECS/Data/VisualScriptValue.h"

namespace Orvek::VisualScript {

/// The pure-node results of one run, by node id. Open addressing with a stamp per slot: emptying it between
/// runs is one increment, and a run allocates only while the table grows past what earlier runs needed.
class NodeValueCache {
public:
    /// The value stored for the node in this run, or null.
    const Value* Find(uint32_t nodeId) const
    {
        if (m_Slots.empty()) {
            return nullptr;
        }
        for (std::size_t at = Home(nodeId), step = Step(nodeId);; at = (at + step) & Mask()) {
            const Slot& slot = m_Slots[at];
            if (slot.stamp != m_Stamp) {
                return nullptr;
            }
            if (slot.nodeId == nodeId) {
                return &slot.value;
            }
        }
    }

    /// Stores or replaces the node's value.
    template <typename V>
    void Store(uint32_t nodeId, V&& value)
    {
        if ((m_Count + 1) * 2 > m_Slots.size()) {
            Grow();
        }
        for (std::size_t at = Home(nodeId), step = Step(nodeId);; at = (at + step) & Mask()) {
            Slot& slot = m_Slots[at];
            if (slot.stamp != m_Stamp) {
                // Filled in place: a slot of an earlier run keeps its value's storage for this one.
                slot.nodeId = nodeId;
                slot.stamp = m_Stamp;
                AssignValue(slot.value, std::forward<V>(value));
                ++m_Count;
                return;
            }
            if (slot.nodeId == nodeId) {
                AssignValue(slot.value, std::forward<V>(value));
                return;
            }
        }
    }

    void Clear()
    {
        if (m_Count == 0) {
            return;
        }
        m_Count = 0;
        if (++m_Stamp == 0) { // wrapped: no old stamp may match again
            for (Slot& slot : m_Slots) {
                slot.stamp = 0;
            }
            m_Stamp = 1;
        }
    }

    std::size_t Size() const { return m_Count; }
    bool Empty() const { return m_Count == 0; }

private:
    struct Slot {
        uint32_t nodeId = 0;
        uint32_t stamp = 0; ///< live in this run when equal to the cache's stamp
        Value value;
    };

    std::size_t Mask() const { return m_Slots.size() - 1; }
    /// Neighbouring ids get neighbouring slots, so that a run over a long chain of nodes walks the table in
    /// order instead of missing the cache once per node; the bits above the table's size move a whole block
    /// of ids elsewhere.
    std::size_t Home(uint32_t nodeId) const
    {
        const auto shift = static_cast<uint32_t>(std::countr_zero(m_Slots.size()));
        const uint64_t block = shift >= 32 ? 0 : nodeId >> shift;
        return (nodeId + block * 0x9E3779B1u) & Mask();
    }
    /// An odd step of the id's own (a power-of-two table is walked whole): ids whose homes fall in one
    /// crowded stretch leave it apart instead of queueing along it.
    static std::size_t Step(uint32_t nodeId) { return ((nodeId * 0x9E3779B1u) >> 16) | 1u; }

    void Grow()
    {
        std::vector<Slot> old = std::exchange(m_Slots, std::vector<Slot>(m_Slots.empty() ? 16 : m_Slots.size() * 2));
        m_Count = 0;
        for (Slot& slot : old) {
            if (slot.stamp == m_Stamp) {
                Store(slot.nodeId, std::move(slot.value));
            }
        }
    }

    std::vector<Slot> m_Slots; ///< a power of two long, at most half full
    uint32_t m_Stamp = 1;
    std::size_t m_Count = 0;
};

} // namespace Orvek::VisualScript
