/*
 * Configures sun shadow tracing for the RTEffectPass base: the constructor passes on a description
 * naming the shaders, the failure texts and a single-channel output, and does nothing more itself.
 */
#include "Renderer/RayTracing/RTShadows.h"

namespace Orvek::Renderer {

namespace {

RTEffectPassDesc ShadowsDesc()
{
    RTEffectPassDesc desc;
    desc.missingTrace = "vkCmdTraceRaysKHR not available";
    desc.imageFailure = "RTShadows: Failed to create output image";
    desc.memoryFailure = "RTShadows: Failed to allocate image memory";
    desc.viewFailure = "RTShadows: Failed to create image view";
    desc.layoutFailure = "RTShadows: Failed to create pipeline layout";
    desc.pipelineFailure = "Failed to create RT shadow pipeline";
    desc.initialized = "RT Shadows initialized (%ux%u)";
    // One half-float channel is enough for a visibility between 0 and 1; a colour format would
    // take four times the memory.
    desc.outputFormat = VK_FORMAT_R16_SFLOAT;
    desc.recursionDepth = 1;
    desc.rayGen = "rt_shadows.rgen";
    desc.miss = "rt_shadows.rmiss";
    desc.closestHit = "rt_shadows.rchit";
    return desc;
}

} // namespace

RTShadows::RTShadows(VulkanContext* context) : RTEffectPass(context, ShadowsDesc()) {}

} // namespace Orvek::Renderer
