#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ECS/Components/RenderingComponents.h"
#include "ECS/Entity.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

namespace Orvek::ECS {

class World;

/// One light of the frame with what every reader takes from it.
struct GatheredLight {
    Entity entity = kNullEntity;
    LightComponent light;
    bool placed = false; ///< has a transform; without one position and rotation are the defaults
    Math::Vector3 position;
    Math::Quaternion rotation;
};

/// What the passes read of the World, taken once per frame on the main thread before any stage records, so
/// that no pass walks the World itself. Valid until the next Gather.
class SceneGather {
public:
    /// Reads world's lights, in the World's order.
    void Gather(const World& world);
    /// Forgets everything (a frame without a World).
    void Clear();

    std::span<const GatheredLight> Lights() const { return m_Lights; }
    /// How many of the lights are of type.
    size_t CountOf(LightType type) const;

private:
    std::vector<GatheredLight> m_Lights;
};

} // namespace Orvek::ECS
