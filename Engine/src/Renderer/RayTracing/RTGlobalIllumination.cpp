/*
 * Configures the shared traced-pass base class for indirect light; building, tracing and clean-up
 * all stay in RTEffectPass.
 */
#include "Renderer/RayTracing/RTGlobalIllumination.h"

namespace Orvek::Renderer {

namespace {

RTEffectPassDesc GlobalIlluminationDesc()
{
    // missingTrace stays null, so a device without the trace command makes Initialize fail without
    // a log line.
    RTEffectPassDesc desc;
    desc.imageFailure = "RTGlobalIllumination: Failed to create output image";
    desc.memoryFailure = "RTGlobalIllumination: Failed to allocate image memory";
    desc.viewFailure = "RTGlobalIllumination: Failed to create image view";
    desc.layoutFailure = "RTGlobalIllumination: Failed to create pipeline layout";
    desc.pipelineFailure = "Failed to create RT GI pipeline";
    desc.initialized = "RT GI initialized (%ux%u)";
    desc.outputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    // The ray-generation shader's own trace uses the first level, which leaves one further trace
    // for the shaders it reaches.
    desc.recursionDepth = 2;
    desc.rayGen = "rt_global_illumination.rgen";
    desc.miss = "rt_global_illumination.rmiss";
    desc.closestHit = "rt_global_illumination.rchit";
    return desc;
}

} // namespace

RTGlobalIllumination::RTGlobalIllumination(VulkanContext* context) : RTEffectPass(context, GlobalIlluminationDesc()) {}

} // namespace Orvek::Renderer
