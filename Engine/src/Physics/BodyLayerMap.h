#pragma once

#include <cstdint>
#include <vector>

#include "Physics/PhysicsTypes.h"

namespace Orvek::Physics {

/// Layer bits by Jolt body index, in a flat table; a body without an entry collides with everything. Written
/// on the main thread between steps, read from the worker threads during one.
class BodyLayerMap {
public:
    /// The body's layers, or null when none were stored.
    const BodyLayerInfo* Find(uint32_t index) const
    {
        return index < m_Known.size() && m_Known[index] != 0 ? &m_Layers[index] : nullptr;
    }
    void Set(uint32_t index, const BodyLayerInfo& layers)
    {
        if (index >= m_Known.size()) {
            m_Known.resize(index + 1, 0);
            m_Layers.resize(index + 1);
        }
        m_Known[index] = 1;
        m_Layers[index] = layers;
    }
    void Erase(uint32_t index)
    {
        if (index < m_Known.size()) {
            m_Known[index] = 0;
        }
    }
    void Clear()
    {
        m_Known.clear();
        m_Layers.clear();
    }

private:
    std::vector<BodyLayerInfo> m_Layers;
    std::vector<uint8_t> m_Known;
};

} // namespace Orvek::Physics
