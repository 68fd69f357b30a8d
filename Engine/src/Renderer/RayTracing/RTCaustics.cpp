/*
 * Describes the caustics pass to RTEffectPass: shader names, four-channel half-float output,
 * recursion depth and messages. Construction passes the descriptor on, and the pass adds no
 * behaviour of its own here.
 */
#include "Renderer/RayTracing/RTCaustics.h"

namespace Orvek::Renderer {

namespace {

RTEffectPassDesc CausticsDesc()
{
    RTEffectPassDesc desc;
    desc.imageFailure = "RTCaustics: Failed to create output image";
    desc.memoryFailure = "RTCaustics: Failed to allocate image memory";
    desc.viewFailure = "RTCaustics: Failed to create image view";
    desc.layoutFailure = "RTCaustics: Failed to create pipeline layout";
    desc.pipelineFailure = "Failed to create RT caustics pipeline";
    desc.initialized = "RT Caustics initialized (%ux%u)";
    desc.outputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    // Depth 2 allows a ray traced from ray generation to start one more from its hit or miss
    // shader.
    desc.recursionDepth = 2;
    desc.rayGen = "rt_caustics.rgen";
    desc.miss = "rt_caustics.rmiss";
    desc.closestHit = "rt_caustics.rchit";
    return desc;
}

} // namespace

RTCaustics::RTCaustics(VulkanContext* context) : RTEffectPass(context, CausticsDesc()) {}

} // namespace Orvek::Renderer
