#pragma once

#include "Renderer/RayTracing/RTEffectPass.h"

namespace Orvek::Renderer {

/// One-bounce indirect light per pixel into an R16G16B16A16_SFLOAT image (binding 8): one cosine-weighted ray,
/// the sky's or the hit's light scaled by intensity, alpha 1 on geometry and 0 where nothing was drawn.
class RTGlobalIllumination : public RTEffectPass {
public:
    explicit RTGlobalIllumination(VulkanContext* context);

    float maxDistance = 50.0f; ///< bounce ray length
    float intensity = 1.0f;
    uint32_t bounces = 1; ///< stored as given; the shader traces one bounce
};

} // namespace Orvek::Renderer
