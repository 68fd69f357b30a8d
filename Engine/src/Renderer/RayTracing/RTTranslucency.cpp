/*
 * Configures refraction tracing for the RTEffectPass base: the constructor passes on a description
 * with the shaders, the failure texts and a four-channel output, and leaves all other work to the
 * base.
 */
#include "Renderer/RayTracing/RTTranslucency.h"

namespace Orvek::Renderer {

namespace {

RTEffectPassDesc TranslucencyDesc()
{
    RTEffectPassDesc desc;
    desc.imageFailure = "RTTranslucency: Failed to create output image";
    desc.memoryFailure = "RTTranslucency: Failed to allocate image memory";
    desc.viewFailure = "RTTranslucency: Failed to create image view";
    desc.layoutFailure = "RTTranslucency: Failed to create pipeline layout";
    desc.pipelineFailure = "Failed to create RT translucency pipeline";
    desc.initialized = "RT Translucency initialized (%ux%u)";
    desc.outputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    // A depth of 2 lets a shader run by the first ray trace one further ray, whose own shaders may
    // not trace again.
    desc.recursionDepth = 2;
    desc.rayGen = "rt_translucency.rgen";
    desc.miss = "rt_translucency.rmiss";
    desc.closestHit = "rt_translucency.rchit";
    return desc;
}

} // namespace

RTTranslucency::RTTranslucency(VulkanContext* context) : RTEffectPass(context, TranslucencyDesc()) {}

} // namespace Orvek::Renderer
