#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

#include "Renderer/Vulkan/VulkanOwned.h"

namespace Orvek::Renderer {

class VulkanContext;

/// A compute pass on the shared ray-tracing set: its pipeline layout (that set as set 0 and a compute push
/// range), and its pipeline built from an embedded shader. Made, then Create once; Destroy releases the pipeline
/// and then its layout.
class RTComputePipeline {
public:
    /// Which step of Create failed, so each owner logs it in its own words.
    enum class Step : uint8_t { None, Layout, Module, Pipeline };

    /// Builds the layout and the pipeline of the embedded shader shaderName ("restir_initial.comp"); false when
    /// a step fails (nothing logged, GetFailedStep says which; what was made stays until Destroy).
    bool Create(VulkanContext* context, VkDescriptorSetLayout sharedLayout, const char* shaderName, uint32_t pushBytes);
    void Destroy();

    /// Binds the pipeline and the set (set 0), pushes pushBytes of push and records groupsX x groupsY x 1 groups;
    /// nothing without a pipeline.
    void Record(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, const void* push, uint32_t groupsX,
                uint32_t groupsY, uint32_t groupsZ = 1) const;

    bool IsValid() const { return static_cast<bool>(m_Pipeline); }
    bool HasLayout() const { return static_cast<bool>(m_Layout); }
    Step GetFailedStep() const { return m_FailedStep; }
    VkResult GetResult() const { return m_Result; }
    uint32_t GetPushBytes() const { return m_PushBytes; }

private:
    VulkanOwned<VkPipelineLayout> m_Layout;
    VulkanOwned<VkPipeline> m_Pipeline;
    uint32_t m_PushBytes = 0;
    Step m_FailedStep = Step::None;
    VkResult m_Result = VK_SUCCESS;
};

/// pass.Create, logging a failed step as "<owner>: Failed to create <name> pipeline layout" (shader module, with
/// the VkResult when moduleResult; compute pipeline).
bool CreateLoggedRTComputePass(RTComputePipeline& pass, VulkanContext* context, VkDescriptorSetLayout sharedLayout,
                               const char* shaderName, uint32_t pushBytes, const char* owner, const char* name,
                               bool moduleResult = false);

/// One global barrier from compute-shader writes to dstStages, making them visible to dstAccess.
void RecordComputeWriteBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags dstStages, VkAccessFlags dstAccess);

} // namespace Orvek::Renderer
