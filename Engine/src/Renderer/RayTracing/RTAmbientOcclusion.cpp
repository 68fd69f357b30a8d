/*
 * Describes the ambient occlusion pass to RTEffectPass: shader names, single-channel output
 * format, recursion depth and messages. The descriptor is handed over once, at construction, and
 * the pass adds no behaviour of its own here.
 */
#include "Renderer/RayTracing/RTAmbientOcclusion.h"

namespace Orvek::Renderer {

namespace {

RTEffectPassDesc AmbientOcclusionDesc()
{
    RTEffectPassDesc desc;
    desc.imageFailure = "RTAmbientOcclusion: Failed to create output image";
    desc.memoryFailure = "RTAmbientOcclusion: Failed to allocate image memory";
    desc.viewFailure = "RTAmbientOcclusion: Failed to create image view";
    desc.layoutFailure = "RTAmbientOcclusion: Failed to create pipeline layout";
    desc.pipelineFailure = "Failed to create RT AO pipeline";
    desc.initialized = "RT AO initialized (%ux%u)";
    desc.outputFormat = VK_FORMAT_R16_SFLOAT;
    // Depth 1 lets only the ray generation shader trace; the hit and miss shaders may not start
    // further rays.
    desc.recursionDepth = 1;
    desc.rayGen = "rt_ambient_occlusion.rgen";
    desc.miss = "rt_ambient_occlusion.rmiss";
    desc.closestHit = "rt_ambient_occlusion.rchit";
    return desc;
}

} // namespace

RTAmbientOcclusion::RTAmbientOcclusion(VulkanContext* context) : RTEffectPass(context, AmbientOcclusionDesc()) {}

} // namespace Orvek::Renderer
