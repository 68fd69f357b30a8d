#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "Renderer/RayTracing/RTFrameData.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"

namespace Orvek::Renderer {

class RTPipeline;
class VulkanContext;

/// What tells one traced pass from another: its log lines, output format, recursion depth and its three
/// embedded shaders.
struct RTEffectPassDesc {
    const char* missingTrace = nullptr;  ///< logged when the trace entry point is missing; null logs nothing
    const char* imageFailure = nullptr;  ///< "...: Failed to create output image"
    const char* memoryFailure = nullptr; ///< "...: Failed to allocate image memory"
    const char* viewFailure = nullptr;   ///< "...: Failed to create image view"
    const char* layoutFailure = nullptr; ///< null logs nothing
    const char* pipelineFailure = nullptr;
    const char* initialized = nullptr; ///< INFO with width and height
    VkFormat outputFormat = VK_FORMAT_R16_SFLOAT;
    uint32_t recursionDepth = 1;
    const char* rayGen = nullptr; ///< embedded shader names
    const char* miss = nullptr;
    const char* closestHit = nullptr;
};

/// The family every traced pass belongs to: one ray per pixel against the frame's top-level structure through
/// the shared ray-tracing set, one pipeline of a ray-generation, a miss and a closest-hit shader, and one
/// storage image that it writes. Made, then Initialize once; a pass that cannot make its image or pipeline
/// reports false and is dropped by its owner.
class RTEffectPass {
public:
    RTEffectPass(VulkanContext* context, const RTEffectPassDesc& desc);
    virtual ~RTEffectPass();
    RTEffectPass(const RTEffectPass&) = delete;
    RTEffectPass& operator=(const RTEffectPass&) = delete;

    /// Builds the output image of width x height, the layout on sharedLayout and the pipeline; false (logged)
    /// when any is missing. A second call on an initialised pass changes nothing.
    bool Initialize(uint32_t width, uint32_t height, VkDescriptorSetLayout sharedLayout);
    /// Image, memory and view of the stored size; false (logged) on failure.
    bool CreateOutputImage();
    void DestroyOutputImage();
    /// Records the trace of width x height rays when initialised and enabled.
    virtual void Dispatch(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, const RTFrameParams& params);

    bool enabled = false; ///< a disabled pass is not dispatched and its image keeps its content

    bool IsInitialized() const { return m_Initialized; }
    VkImage GetOutputImage() const { return m_Output.GetImage(); }
    VkImageView GetOutputView() const { return m_Output.GetView(); }
    VkFormat GetOutputFormat() const { return m_Desc.outputFormat; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

protected:
    /// The recursion depth the pipeline is made with.
    virtual uint32_t RecursionDepth() const { return m_Desc.recursionDepth; }
    /// The start-up's INFO line.
    virtual void LogInitialized() const;
    /// Binds the pipeline and the set and records the trace.
    void Trace(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet) const;

    VulkanContext* m_Context;

private:
    RTEffectPassDesc m_Desc;
    PFN_vkCmdTraceRaysKHR m_TraceRays = nullptr;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    VulkanImage m_Output;
    VulkanOwned<VkPipelineLayout> m_Layout;
    std::unique_ptr<RTPipeline> m_Pipeline;
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
