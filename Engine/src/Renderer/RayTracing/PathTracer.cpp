/*
 * Accumulates a path-traced picture over successive frames on top of RTEffectPass. PrepareSample
 * compares the frame's matrix with the stored one, asks NextPathTracerStep whether to trace and
 * from which count, and leaves the decision in a flag. Dispatch consumes that flag, so it records
 * nothing unless PrepareSample ran first.
 */
#include "Renderer/RayTracing/PathTracer.h"

#include <algorithm>
#include <cstring>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

RTEffectPassDesc PathTracerDesc()
{
    RTEffectPassDesc desc;
    desc.imageFailure = "PathTracer: Failed to create accumulation image";
    desc.memoryFailure = "PathTracer: Failed to allocate image memory";
    desc.viewFailure = "PathTracer: Failed to create image view";
    desc.layoutFailure = "PathTracer: Failed to create pipeline layout";
    desc.pipelineFailure = "Failed to create path tracer pipeline";
    desc.outputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    desc.rayGen = "path_tracer.rgen";
    desc.miss = "path_tracer.rmiss";
    desc.closestHit = "path_tracer.rchit";
    return desc;
}

} // namespace

PathTracerStep NextPathTracerStep(uint32_t samples, uint32_t target, bool cameraChanged)
{
    if (samples >= target) {
        return {false, samples};
    }
    // With 10 of 1024 samples taken, a changed camera gives {true, 0} and an unchanged one {true,
    // 10}.
    return {true, cameraChanged ? 0u : samples};
}

PathTracer::PathTracer(VulkanContext* context) : RTEffectPass(context, PathTracerDesc()) { enabled = true; }

uint32_t PathTracer::RecursionDepth() const
{
    const uint32_t deviceLimit = m_Context != nullptr ? m_Context->rtCapabilities.maxRayRecursionDepth : 1;
    // 4 bounces under a device limit of 31 give 5 levels; under a limit of 1 they give 1. The
    // outer max keeps a reported limit of 0 from producing depth 0.
    return std::max(1u, std::min(maxBounces + 1, deviceLimit));
}

void PathTracer::LogInitialized() const
{
    ORVEK_LOG_INFO(RENDER, "Path tracer initialized (%ux%u, maxBounces=%u, targetSPP=%u)", GetWidth(), GetHeight(),
                   maxBounces, targetSPP);
}

void PathTracer::SetMaxBounces(uint32_t bounces, uint32_t limit)
{
    // A limit of 0 leaves the bounces uncapped.
    if (limit > 0 && bounces > limit) {
        ORVEK_LOG_WARN(RENDER, "Path tracer: %u bounces asked for, kept at %u", bounces, limit);
        bounces = limit;
    }
    maxBounces = bounces;
}

bool PathTracer::PrepareSample(const RTFrameParams& params)
{
    // Cleared first so that an early return cannot leave an older decision for Dispatch.
    m_TraceThisFrame = false;
    if (!IsInitialized()) {
        return false;
    }
    const bool changed = std::memcmp(m_PreviousCamera, params.invViewProj.Data(), sizeof(m_PreviousCamera)) != 0;
    const PathTracerStep step = NextPathTracerStep(m_Samples, targetSPP, changed);
    if (!step.trace) {
        return false;
    }
    if (changed) {
        std::memcpy(m_PreviousCamera, params.invViewProj.Data(), sizeof(m_PreviousCamera));
    }
    m_Samples = step.samples;
    m_TraceThisFrame = true;
    return true;
}

void PathTracer::Dispatch(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, const RTFrameParams& /*params*/)
{
    if (!m_TraceThisFrame) {
        return;
    }
    m_TraceThisFrame = false;
    Trace(commandBuffer, sharedSet);
    // Raised only after recording, so the first sample of a fresh average runs with count 0.
    ++m_Samples;
}

} // namespace Orvek::Renderer
