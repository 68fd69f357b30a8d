/*
 * Supplies the mirror reflection effect as pure configuration: a description of output format,
 * shaders, recursion depth and log texts is built once per object and handed to the RTEffectPass
 * base, so the constructor adds no work of its own.
 */
#include "Renderer/RayTracing/RTReflections.h"

namespace Orvek::Renderer {

namespace {

RTEffectPassDesc ReflectionsDesc()
{
    RTEffectPassDesc desc;
    desc.imageFailure = "RTReflections: Failed to create output image";
    desc.memoryFailure = "RTReflections: Failed to allocate image memory";
    desc.viewFailure = "RTReflections: Failed to create image view";
    desc.layoutFailure = "RTReflections: Failed to create pipeline layout";
    desc.pipelineFailure = "Failed to create RT reflection pipeline";
    desc.initialized = "RT Reflections initialized (%ux%u)";
    desc.outputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    // With a depth of 1 the ray generation shader may trace, but the hit and miss shaders may not.
    desc.recursionDepth = 1;
    desc.rayGen = "rt_reflections.rgen";
    desc.miss = "rt_reflections.rmiss";
    desc.closestHit = "rt_reflections.rchit";
    return desc;
}

} // namespace

RTReflections::RTReflections(VulkanContext* context) : RTEffectPass(context, ReflectionsDesc()) {}

} // namespace Orvek::Renderer
