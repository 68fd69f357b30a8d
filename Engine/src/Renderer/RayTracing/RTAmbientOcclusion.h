#pragma once

#include "Renderer/RayTracing/RTEffectPass.h"

namespace Orvek::Renderer {

/// Ambient visibility per pixel into an R16_SFLOAT image (binding 7): one cosine-weighted ray of length radius,
/// 1 when it escapes and 0 when it hits, raised to power; 1 where nothing was drawn.
class RTAmbientOcclusion : public RTEffectPass {
public:
    explicit RTAmbientOcclusion(VulkanContext* context);

    float radius = 2.0f; ///< occlusion ray length
    float power = 1.5f;  ///< exponent of the visibility; positive
};

} // namespace Orvek::Renderer
