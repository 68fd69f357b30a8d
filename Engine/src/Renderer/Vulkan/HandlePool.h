#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Renderer/GPUHandle.h"

namespace Orvek::Renderer {

/// Slot store behind the handle managers. Released slots are reused last-in first-out with a higher
/// generation, so stale handles are refused. Resource is reset to Resource{} on release (deleting an owned
/// object); Payload goes back to Payload{}.
template <typename Resource, typename Payload>
class HandlePool {
public:
    struct Slot {
        Resource resource{};
        Payload payload{};
        uint32_t generation = 1;
        bool alive = false;
    };

    /// Takes a free slot (the last released first) or appends one; returns its handle.
    GPUHandle Allocate()
    {
        uint32_t index;
        if (!m_FreeList.empty()) {
            index = m_FreeList.back();
            m_FreeList.pop_back();
        } else {
            index = static_cast<uint32_t>(m_Slots.size());
            m_Slots.emplace_back();
        }
        Slot& slot = m_Slots[index];
        slot.alive = true;
        return MakeGPUHandle(slot.generation, index);
    }

    bool IsValid(GPUHandle handle) const
    {
        const uint32_t index = GetGPUHandleIndex(handle);
        return index < m_Slots.size() && m_Slots[index].alive &&
               m_Slots[index].generation == GetGPUHandleGeneration(handle);
    }

    /// The slot of a valid handle, else null.
    Slot* Get(GPUHandle handle) { return IsValid(handle) ? &m_Slots[GetGPUHandleIndex(handle)] : nullptr; }
    const Slot* Get(GPUHandle handle) const { return IsValid(handle) ? &m_Slots[GetGPUHandleIndex(handle)] : nullptr; }

    /// Ends a valid handle: the slot's generation moves on and its resource and payload are reset.
    void Release(GPUHandle handle)
    {
        if (!IsValid(handle)) {
            return;
        }
        const uint32_t index = GetGPUHandleIndex(handle);
        Slot& slot = m_Slots[index];
        slot.alive = false;
        ++slot.generation;
        // Generation 0 would make the handle of index 0 collide with "no resource".
        if (slot.generation == 0) {
            slot.generation = 1;
        }
        slot.resource = Resource{};
        slot.payload = Payload{};
        m_FreeList.push_back(index);
    }

    /// Calls f(slot) for every live slot.
    template <typename F>
    void ForEachAlive(F&& f)
    {
        for (Slot& slot : m_Slots) {
            if (slot.alive) {
                f(slot);
            }
        }
    }

    /// The object a valid handle owns, else null; for pools of owning pointers.
    auto* GetResource(GPUHandle handle)
    {
        Slot* slot = Get(handle);
        return slot ? slot->resource.get() : nullptr;
    }

    /// Calls Destroy() on the object of a valid handle, then releases the handle; for pools of owning pointers.
    void DestroyAndRelease(GPUHandle handle)
    {
        Slot* slot = Get(handle);
        if (!slot) {
            return;
        }
        if (slot->resource) {
            slot->resource->Destroy();
        }
        Release(handle);
    }

    /// Calls Destroy() on every live object, then drops every slot; for pools of owning pointers.
    void DestroyAll()
    {
        ForEachAlive([](Slot& slot) {
            if (slot.resource) {
                slot.resource->Destroy();
            }
        });
        Clear();
    }

    /// Drops every slot (resources reset); handles handed out before are no longer valid.
    void Clear()
    {
        m_Slots.clear();
        m_FreeList.clear();
    }

    size_t GetSlotCount() const { return m_Slots.size(); }
    size_t GetAliveCount() const { return m_Slots.size() - m_FreeList.size(); }

private:
    std::vector<Slot> m_Slots;
    std::vector<uint32_t> m_FreeList;
};

} // namespace Orvek::Renderer
