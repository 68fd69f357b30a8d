#pragma once

// Layer and filter objects of the Jolt back-end. Internal: includes Jolt.

#include <cstdint>

#include <Jolt/Jolt.h>

#include <Jolt/Physics/Body/BodyFilter.h>
#include <Jolt/Physics/Collision/BroadPhase/BroadPhaseLayer.h>
#include <Jolt/Physics/Collision/ObjectLayer.h>

#include "Physics/BodyLayerMap.h"
#include "Physics/PhysicsTypes.h"

namespace Orvek::Physics {

namespace ObjectLayers {
inline constexpr JPH::ObjectLayer NON_MOVING = 0;
inline constexpr JPH::ObjectLayer MOVING = 1;
} // namespace ObjectLayers

/// Static bodies on broad-phase layer 0, everything else on layer 1.
class BPLayerInterfaceImpl final : public JPH::BroadPhaseLayerInterface {
public:
    JPH::uint GetNumBroadPhaseLayers() const override { return 2; }
    JPH::BroadPhaseLayer GetBroadPhaseLayer(JPH::ObjectLayer layer) const override
    {
        return JPH::BroadPhaseLayer(layer == ObjectLayers::NON_MOVING ? 0 : 1);
    }
#if defined(JPH_EXTERNAL_PROFILE) || defined(JPH_PROFILE_ENABLED)
    const char* GetBroadPhaseLayerName(JPH::BroadPhaseLayer layer) const override
    {
        return BroadPhaseLayerName(static_cast<JPH::BroadPhaseLayer::Type>(layer));
    }
#endif
    /// "NON_MOVING", "MOVING" or "UNKNOWN".
    static const char* BroadPhaseLayerName(uint32_t layer)
    {
        return layer == 0 ? "NON_MOVING" : (layer == 1 ? "MOVING" : "UNKNOWN");
    }
};

/// Every object layer meets every broad-phase layer.
class ObjectVsBPLayerFilterImpl final : public JPH::ObjectVsBroadPhaseLayerFilter {
public:
    bool ShouldCollide(JPH::ObjectLayer, JPH::BroadPhaseLayer) const override { return true; }
};

/// Every object-layer pair may collide; category and mask bits are applied per body pair by the contact listener.
class OrvekObjectLayerPairFilter final : public JPH::ObjectLayerPairFilter {
public:
    bool ShouldCollide(JPH::ObjectLayer, JPH::ObjectLayer) const override { return true; }
};

/// Query filter: skips one body and, unless the mask is kAllLayers, bodies whose categories miss the mask.
class OrvekBodyFilter final : public JPH::BodyFilter {
public:
    static constexpr uint32_t kNoBody = 0xFFFFFFFFu;

    OrvekBodyFilter(const BodyLayerMap* layers, uint32_t mask, uint32_t ignoredBody = kNoBody)
        : m_Layers(layers), m_Mask(mask), m_IgnoredBody(ignoredBody)
    {
    }

    bool ShouldCollide(const JPH::BodyID& id) const override
    {
        if (m_IgnoredBody != kNoBody && id.GetIndexAndSequenceNumber() == m_IgnoredBody) {
            return false;
        }
        if (m_Layers != nullptr && m_Mask != kAllLayers) {
            const BodyLayerInfo* layers = m_Layers->Find(id.GetIndex());
            return layers == nullptr || (layers->categoryBits & m_Mask) != 0;
        }
        return true;
    }
    bool ShouldCollideLocked(const JPH::Body&) const override { return true; }

private:
    const BodyLayerMap* m_Layers;
    uint32_t m_Mask;
    uint32_t m_IgnoredBody;
};

/// Whether two bodies with these filters collide: each one's mask holds a bit of the other's categories.
inline bool LayersCollide(const BodyLayerInfo& a, const BodyLayerInfo& b)
{
    return (a.categoryBits & b.collisionMask) != 0 && (a.collisionMask & b.categoryBits) != 0;
}

} // namespace Orvek::Physics
