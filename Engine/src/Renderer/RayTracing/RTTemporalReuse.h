#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>

#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/RayTracing/IDenoiser.h"
#include "Renderer/Vulkan/FramesInFlight.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

/// The temporal reuse's push block (16 bytes).
struct RTTemporalReusePush {
    float historyLength = 0.9f;
    float disocclusionThreshold = 0.1f;
    float normalThreshold = 0.9f;
    int32_t flags = 0; ///< bit 0 single channel, bit 1 history valid
};
static_assert(sizeof(RTTemporalReusePush) == 16);

/// Blends each frame's output of the shadow, ambient-occlusion, reflection and global-illumination passes with
/// a history of its own, reprojected with the motion vectors and rejected where the depth or the normal
/// changed, and writes the result back over the output. The histories live as long as the object.
class RTTemporalReuse {
public:
    enum Slot : uint32_t { kShadows = 0, kAO = 1, kReflections = 2, kGI = 3, kSlotCount = 4 };

    explicit RTTemporalReuse(VulkanContext* context);
    ~RTTemporalReuse();
    RTTemporalReuse(const RTTemporalReuse&) = delete;
    RTTemporalReuse& operator=(const RTTemporalReuse&) = delete;

    /// Sets, pipelines, the four histories and the confidence image of width x height; false (logged) when any
    /// is missing. A second call on an initialised object changes nothing.
    bool Initialize(uint32_t width, uint32_t height);

    /// Each runs the reuse of its effect when the object and the effect's flag are enabled; input is usually the
    /// output image itself, sampled in the general layout.
    void ProcessShadows(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                        const RTSampledView& normal, const RTSampledView& motion, VkImageView output);
    void ProcessAO(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                   const RTSampledView& normal, const RTSampledView& motion, VkImageView output);
    void ProcessReflections(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                            const RTSampledView& normal, const RTSampledView& motion, VkImageView output);
    void ProcessGI(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                   const RTSampledView& normal, const RTSampledView& motion, VkImageView output);

    bool enabled = false;
    float historyLength = 0.9f; ///< the weight the reprojected history keeps, 0..1
    float disocclusionThreshold = 0.1f;
    float normalThreshold = 0.9f;
    bool reuseShadows = true;
    bool reuseReflections = true;
    bool reuseAO = true;
    bool reuseGI = true;

    bool IsInitialized() const { return m_Initialized; }
    bool HasHistory(Slot slot) const { return slot < kSlotCount && m_History[slot]->valid; }
    VkImage GetConfidenceImage() const { return m_Confidence.GetImage(); }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

private:
    struct History {
        explicit History(VulkanContext* context) : image(context) {}
        VulkanImage image;
        bool valid = false;
        std::array<VkDescriptorSet, kFramesInFlight> sets{};
        uint32_t nextSet = 0;
    };

    bool CreateComputePipeline();
    void Release();
    void Dispatch(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                  const RTSampledView& normal, const RTSampledView& motion, VkImageView output, Slot slot,
                  bool singleChannel);

    VulkanContext* m_Context;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    ComputePassObjects m_Objects;
    VulkanOwned<VkPipeline> m_SingleChannel; ///< writes an R16_SFLOAT output
    VulkanOwned<VkPipeline> m_Colour;        ///< writes an R16G16B16A16_SFLOAT output
    std::array<std::unique_ptr<History>, kSlotCount> m_History;
    VulkanImage m_Confidence;
    VulkanSampler m_Sampler;
    bool m_ConfidenceReady = false; ///< moved to the general layout by a recorded dispatch
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
