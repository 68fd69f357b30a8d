#pragma once

#include <cstdint>

#include "Math/Vector3.h"

namespace Orvek::ECS {

/// A view into the scene; the World picks the active camera by isActive and priority.
struct CameraComponent {
    int32_t projectionType = 0; ///< 0 perspective, 1 orthographic
    float fieldOfView = 60.0f;  ///< degrees
    float nearPlane = 0.1f;
    float farPlane = 1000.0f;
    float orthoSize = 10.0f;
    int32_t priority = 0; ///< higher wins among active cameras
    bool isActive = true;
    bool clearDepth = true;
    bool clearColor = true;
    Math::Vector3 backgroundColor{0.68f, 0.75f, 0.72f};
    float viewportX = 0.0f; ///< viewport rectangle in fractions of the screen
    float viewportY = 0.0f;
    float viewportWidth = 1.0f;
    float viewportHeight = 1.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool enablePostProcessing = true;
};

} // namespace Orvek::ECS
