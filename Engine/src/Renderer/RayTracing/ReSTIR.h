#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>

#include "Renderer/RayTracing/RTComputePipeline.h"

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;

/// One pixel's reservoir: the light it chose out of the candidates it has seen.
struct Reservoir {
    uint32_t selectedLight = 0; ///< index into the light buffer
    float weightSum = 0.0f;     ///< sum of the resampling weights seen
    float sampleWeight = 0.0f;  ///< unbiased contribution weight W of the chosen light
    uint32_t sampleCount = 0;   ///< candidates M the reservoir stands for
};
static_assert(sizeof(Reservoir) == 16);

/// The push blocks of the three passes, as the shaders declare them.
struct ReSTIRInitialPush {
    uint32_t totalLightCount;
    uint32_t initialCandidates;
    float distanceBias;
    uint32_t frameCount;
    uint32_t bvhNodeCount;
};
struct ReSTIRTemporalPush {
    uint32_t totalLightCount;
    uint32_t temporalMaxHistory;
    float depthThreshold;
    float normalThreshold;
    uint32_t frameCount;
};
struct ReSTIRSpatialPush {
    uint32_t totalLightCount;
    uint32_t spatialNeighbors;
    float spatialRadius;
    float depthThreshold;
    float normalThreshold;
    uint32_t frameCount;
};
static_assert(sizeof(ReSTIRInitialPush) == 20 && sizeof(ReSTIRTemporalPush) == 20 && sizeof(ReSTIRSpatialPush) == 24);

/// Per-pixel light selection by reservoir resampling: an initial pass streams a few random lights through one
/// reservoir per pixel, an optional temporal pass merges last frame's reservoir of the same point, an optional
/// spatial pass merges nearby pixels'. The reservoirs live in two buffers that swap roles each frame (bindings
/// 19 and 20 of the shared ray-tracing set). Made on the context, Initialize once with the render size; the size
/// stays fixed from then on.
class ReSTIR {
public:
    explicit ReSTIR(VulkanContext* context);
    ~ReSTIR();
    ReSTIR(const ReSTIR&) = delete;
    ReSTIR& operator=(const ReSTIR&) = delete;

    /// Buffers of width x height reservoirs and the three pipelines on sharedLayout. False (logged) without the
    /// buffers or the initial pipeline, everything it made released; a missing temporal or spatial pipeline only
    /// turns that pass off. A second call on an initialised object changes nothing.
    bool Initialize(uint32_t width, uint32_t height, VkDescriptorSetLayout sharedLayout);
    /// Swaps the buffers, points bindings 19 and 20 of sharedSet (the frame's own) at them and records the passes
    /// with their barriers. Nothing when not initialised, not enabled or without lights.
    void Dispatch(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, uint32_t frameIndex, uint32_t lightCount,
                  uint32_t bvhNodeCount);
    /// Releases everything; logs once when it was initialised.
    void Shutdown();

    bool enabled = false;
    uint32_t initialCandidates = 8;
    float distanceBias = 0.1f;
    bool temporalReuse = false;
    uint32_t temporalMaxHistory = 20;
    float temporalDepthThreshold = 0.1f;
    float temporalNormalThreshold = 0.9f;
    bool spatialReuse = false;
    uint32_t spatialNeighbors = 5;
    float spatialRadius = 30.0f; ///< pixels
    float spatialDepthThreshold = 0.1f;
    float spatialNormalThreshold = 0.9f;

    bool IsInitialized() const { return m_Initialized; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetCurrentIndex() const { return m_CurrentIndex; }
    /// The buffer written this frame (binding 19) and the other one (binding 20); null before Initialize.
    VulkanBuffer* GetCurrentBuffer() const { return m_Buffers[m_CurrentIndex].get(); }
    VulkanBuffer* GetPreviousBuffer() const { return m_Buffers[1 - m_CurrentIndex].get(); }
    bool HasTemporalPipeline() const { return m_Temporal.IsValid(); }
    bool HasSpatialPipeline() const { return m_Spatial.IsValid(); }

    static constexpr uint32_t kGroupSize = 8;

private:
    bool CreateReservoirBuffers();
    void WriteReservoirBindings(VkDescriptorSet sharedSet) const;
    void Release();

    VulkanContext* m_Context;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    RTComputePipeline m_Initial;
    RTComputePipeline m_Temporal;
    RTComputePipeline m_Spatial;
    std::array<std::unique_ptr<VulkanBuffer>, 2> m_Buffers;
    uint32_t m_CurrentIndex = 0;
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
