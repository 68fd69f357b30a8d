#pragma once

#include "Renderer/RayTracing/RTEffectPass.h"

namespace Orvek::Renderer {

/// Sun visibility per pixel (1 lit, 0 shadowed; 1 where nothing was drawn) into an R16_SFLOAT image, bound at
/// binding 5 of the shared set.
class RTShadows : public RTEffectPass {
public:
    explicit RTShadows(VulkanContext* context);

    float maxDistance = 100.0f; ///< shadow ray length
    float radius = 0.01f;       ///< scatter of the shadow rays; 0 traces straight at the sun
};

} // namespace Orvek::Renderer
