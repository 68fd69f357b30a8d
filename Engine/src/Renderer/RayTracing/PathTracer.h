#pragma once

#include <cstdint>

#include "Renderer/RayTracing/RTEffectPass.h"

namespace Orvek::Renderer {

/// What one frame of progressive accumulation does: whether it traces, and the sample count the shader
/// averages with (0 restarts the average).
struct PathTracerStep {
    bool trace = false;
    uint32_t samples = 0;
};
/// Nothing once samples has reached target; otherwise a changed camera restarts the count.
PathTracerStep NextPathTracerStep(uint32_t samples, uint32_t target, bool cameraChanged);

/// The whole picture by progressive path tracing into an R16G16B16A16_SFLOAT accumulation image (binding 1):
/// one path per pixel per frame averaged in until targetSPP samples; a camera change restarts the average.
/// Each frame: PrepareSample with the frame's matrix before the sample count is written into the frame's
/// block, then Dispatch.
class PathTracer : public RTEffectPass {
public:
    explicit PathTracer(VulkanContext* context);

    /// Decides this frame's sample: nothing when converged; a matrix that differs in any byte from the last
    /// one restarts the count. Returns whether the frame traces.
    bool PrepareSample(const RTFrameParams& params);
    /// Traces the sample PrepareSample decided on, then counts it.
    void Dispatch(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, const RTFrameParams& params) override;
    void ResetAccumulation() { m_Samples = 0; }
    uint32_t GetSampleCount() const { return m_Samples; }
    /// maxBounces kept at most limit (the device's recursion depth, which the pipeline is made with).
    void SetMaxBounces(uint32_t bounces, uint32_t limit);

    uint32_t maxBounces = 4;
    uint32_t targetSPP = 1024;
    float fireflyClamp = 10.0f;
    bool nextEventEstimation = true;
    bool multipleImportanceSampling = true;
    float rouletteMinBounce = 3.0f;
    float rouletteMinProbability = 0.05f;

protected:
    uint32_t RecursionDepth() const override;
    void LogInitialized() const override;

private:
    uint32_t m_Samples = 0;
    float m_PreviousCamera[16] = {}; ///< all zero: the first sample always starts the count
    bool m_TraceThisFrame = false;
};

} // namespace Orvek::Renderer
