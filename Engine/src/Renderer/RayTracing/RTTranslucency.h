#pragma once

#include "Renderer/RayTracing/RTEffectPass.h"

namespace Orvek::Renderer {

/// Light seen through a refracting surface (index 1.5, transmission 0.5) into an R16G16B16A16_SFLOAT image
/// (binding 14): the refracted ray's colour times the Fresnel-weighted transmission, the weight in alpha; zeros
/// where the weight is below 0.01 or nothing was drawn. Nothing in the scene's settings enables it.
class RTTranslucency : public RTEffectPass {
public:
    explicit RTTranslucency(VulkanContext* context);

    float maxDistance = 50.0f; ///< refracted ray length
};

} // namespace Orvek::Renderer
