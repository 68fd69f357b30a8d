#pragma once

#include "Renderer/RayTracing/RTEffectPass.h"

namespace Orvek::Renderer {

/// Light focused onto a surface into an R16G16B16A16_SFLOAT image (binding 15): a ray from maxDistance towards
/// the sun, traced along the light; the light's colour with alpha 0.3 where it meets geometry, zeros where it
/// escapes or nothing was drawn. Nothing in the scene's settings enables it.
class RTCaustics : public RTEffectPass {
public:
    explicit RTCaustics(VulkanContext* context);

    float maxDistance = 50.0f; ///< how far towards the sun the ray starts
};

} // namespace Orvek::Renderer
