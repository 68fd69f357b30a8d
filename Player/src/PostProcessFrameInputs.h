#pragma once

#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::ECS {
class World;
struct PostProcessSettings;
} // namespace Orvek::ECS
namespace Orvek::Math {
struct Matrix4;
}

/// Where the sun lies on screen: (x, y) in 0..1, a depth value (0) and its visibility, 1 when the point 500
/// units towards the sun from the camera projects in front of it; (0.5, 0.5, 0, 0) when it lies behind.
Orvek::Math::Vector4 SunScreenPosition(const Orvek::Math::Matrix4& viewProjection,
                                       const Orvek::Math::Vector3& cameraPosition,
                                       const Orvek::Math::Vector3& sunDirection);

/// The first directional light's direction (its rotation applied to (0, 0, -1)); straight down without one
/// or when that light has no transform.
Orvek::Math::Vector3 FindSunDirection(Orvek::ECS::World& world);

/// The inputs the player measures each frame, written over the block the stage holds.
struct PostProcessFrameInputs {
    float time = 0.0f; ///< seconds played, accumulated
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
    Orvek::Math::Vector4 invViewProj[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}; ///< columns
    Orvek::Math::Vector3 sunDirection{0.0f, -1.0f, 0.0f};
    Orvek::Math::Vector4 sunScreen{0.5f, 0.5f, 0.0f, 0.0f};

    /// Copies the inputs into their fields of block.
    void WriteTo(Orvek::ECS::PostProcessSettings& block) const;
};
