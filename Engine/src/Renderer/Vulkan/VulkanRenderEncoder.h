/*
 * Records graphics commands for one frame into a VkCommandBuffer, taking engine handles in place
 * of Vulkan objects. The pipeline, buffer and bind group managers passed to the constructor are
 * the source of the objects behind those handles. Vulkan ties descriptor sets and push constants
 * to a pipeline layout, so the encoder remembers the current pipeline and layout between calls. A
 * pipeline therefore has to be bound before bind groups, push constants and draws.
 */
#pragma once

#include <vulkan/vulkan.h>

#include "Renderer/IRenderEncoder.h"

namespace Orvek::Renderer {

class VulkanContext;
class VulkanPipelineManager;
class VulkanBufferManager;
class VulkanBindGroupManager;
class VulkanPipeline;
class VulkanBuffer;

/// IRenderEncoder recording into one frame's command buffer; owns nothing.
class VulkanRenderEncoder final : public IRenderEncoder {
public:
    VulkanRenderEncoder(VulkanContext* context, VkCommandBuffer commandBuffer, VulkanPipelineManager* pipelines,
                        VulkanBufferManager* buffers, VulkanBindGroupManager* bindGroups);
    ~VulkanRenderEncoder() override = default;

    void BindPipeline(GPUHandle pipeline) override;
    void SetBindGroup(uint32_t index, GPUHandle bindGroup, uint32_t dynamicOffsetCount,
                      const uint32_t* dynamicOffsets) override;
    void SetVertexBuffer(uint32_t slot, GPUHandle buffer, uint64_t offset) override;
    void SetIndexBuffer(GPUHandle buffer, bool uses32BitIndices, uint64_t offset) override;
    /// Records only inside the pipeline's push-constant block, with the stages its layout declares.
    void SetPushConstants(uint32_t offset, uint32_t size, const void* data) override;
    void Draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance) override;
    void DrawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                     uint32_t firstInstance) override;
    void DrawIndexedIndirect(GPUHandle buffer, uint64_t offset, uint32_t drawCount) override;
    /// Records nothing when the device lacks indirect-count draws.
    void DrawIndexedIndirectCount(GPUHandle buffer, uint64_t offset, GPUHandle countBuffer, uint64_t countOffset,
                                  uint32_t maxDrawCount) override;
    void SetViewport(float x, float y, float width, float height, float minDepth, float maxDepth) override;
    void SetScissor(int32_t x, int32_t y, uint32_t width, uint32_t height) override;

    VkCommandBuffer GetCommandBuffer() const { return m_CommandBuffer; }

private:
    // Borrowed, like the three manager pointers below, so all of them must outlive the encoder.
    // VulkanRenderer drops its current encoder before it destroys the managers in Shutdown.
    VulkanContext* m_Context;
    VkCommandBuffer m_CommandBuffer;
    VulkanBuffer* ResolveBuffer(GPUHandle handle, VkBufferUsageFlags usage) const;

    // Starts null together with m_CurrentPipeline, which marks a new encoder as having no
    // pipeline. Nothing carries over from an earlier encoder, even one that recorded into the same
    // command buffer.
    VkPipelineLayout m_CurrentLayout = VK_NULL_HANDLE;
    const VulkanPipeline* m_CurrentPipeline = nullptr;
    VulkanPipelineManager* m_Pipelines;
    VulkanBufferManager* m_Buffers;
    VulkanBindGroupManager* m_BindGroups;
};

} // namespace Orvek::Renderer
