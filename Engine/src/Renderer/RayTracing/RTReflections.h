#pragma once

#include "Renderer/RayTracing/RTEffectPass.h"

namespace Orvek::Renderer {

/// Mirror reflection colour per pixel into an R16G16B16A16_SFLOAT image (binding 6): the sky's colour with alpha
/// 0 where the reflected ray escapes, a grey hit with alpha 1 where it meets geometry, zeros where nothing was
/// drawn.
class RTReflections : public RTEffectPass {
public:
    explicit RTReflections(VulkanContext* context);

    float maxDistance = 50.0f;       ///< reflected ray length
    float roughnessThreshold = 0.5f; ///< taken from the scene's settings; no shader reads it
    bool sdfFallback = true;         ///< with reflection probes, the frame block asks for their distance fields
    float sdfMaxDistance = 500.0f;   ///< how far those fields are traced (0 in the block without probes)
};

} // namespace Orvek::Renderer
