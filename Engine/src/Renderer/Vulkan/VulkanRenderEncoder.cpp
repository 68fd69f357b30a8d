/*
 * Records graphics commands into a command buffer supplied by the caller, turning engine handles
 * into Vulkan objects through the pipeline, buffer and bind group managers. BindPipeline has to
 * come before bind groups and push constants, because it stores the layout and pipeline both
 * depend on. A call whose handle does not resolve records nothing and leaves the earlier state in
 * force. Beginning and ending the command buffer and render pass is the caller's part.
 */
#include "Renderer/Vulkan/VulkanRenderEncoder.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBindGroupManager.h"
#include "Renderer/Vulkan/VulkanBufferManager.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineManager.h"

namespace Orvek::Renderer {

namespace {
constexpr uint32_t kIndirectStride = 20; // five uint32 of VkDrawIndexedIndirectCommand
} // namespace

VulkanRenderEncoder::VulkanRenderEncoder(VulkanContext* context, VkCommandBuffer commandBuffer,
                                         VulkanPipelineManager* pipelines, VulkanBufferManager* buffers,
                                         VulkanBindGroupManager* bindGroups)
    : m_Context(context), m_CommandBuffer(commandBuffer), m_Pipelines(pipelines), m_Buffers(buffers),
      m_BindGroups(bindGroups)
{
}

// Null stands for every failure: no manager, an unknown handle, no Vulkan buffer, or a missing
// usage bit. All bits in usage must be present, so asking for two when the buffer has one fails
// too.
VulkanBuffer* VulkanRenderEncoder::ResolveBuffer(GPUHandle handle, VkBufferUsageFlags usage) const
{
    VulkanBuffer* buffer = m_Buffers ? m_Buffers->GetBuffer(handle) : nullptr;
    if (!buffer || buffer->GetBuffer() == VK_NULL_HANDLE || (buffer->GetUsage() & usage) != usage) {
        return nullptr;
    }
    return buffer;
}

void VulkanRenderEncoder::BindPipeline(GPUHandle pipeline)
{
    const VulkanPipeline* resolved = m_Pipelines ? m_Pipelines->GetPipeline(pipeline) : nullptr;
    // On failure the previously bound pipeline and its layout stay current, so later calls still
    // apply to those.
    if (!resolved || resolved->GetPipeline() == VK_NULL_HANDLE) {
        return;
    }
    vkCmdBindPipeline(m_CommandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, resolved->GetPipeline());
    m_CurrentLayout = resolved->GetLayout();
    // This is a borrowed pointer that SetBindGroup reads later, so the pipeline must not be
    // destroyed or rebuilt while this encoder is still in use.
    m_CurrentPipeline = resolved;
}

void VulkanRenderEncoder::SetBindGroup(uint32_t index, GPUHandle bindGroup, uint32_t dynamicOffsetCount,
                                       const uint32_t* dynamicOffsets)
{
    VkDescriptorSet set = m_BindGroups ? m_BindGroups->GetDescriptorSet(bindGroup) : VK_NULL_HANDLE;
    // The index must name a set the bound pipeline's layout declares: with two set layouts, 0 and
    // 1 pass and 2 is dropped.
    if (set == VK_NULL_HANDLE || m_CurrentLayout == VK_NULL_HANDLE || !m_CurrentPipeline ||
        index >= m_CurrentPipeline->GetSetLayoutCount()) {
        return;
    }
    // A null offset array forces the count to 0, so Vulkan never reads through the null pointer.
    // Otherwise the array needs one offset for each dynamic descriptor in the set.
    vkCmdBindDescriptorSets(m_CommandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, m_CurrentLayout, index, 1, &set,
                            dynamicOffsets ? dynamicOffsetCount : 0, dynamicOffsets);
}

void VulkanRenderEncoder::SetVertexBuffer(uint32_t slot, GPUHandle buffer, uint64_t offset)
{
    VulkanBuffer* resolved = ResolveBuffer(buffer, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    if (!resolved) {
        return;
    }
    VkBuffer handle = resolved->GetBuffer();
    const VkDeviceSize vkOffset = offset;
    vkCmdBindVertexBuffers(m_CommandBuffer, slot, 1, &handle, &vkOffset);
}

void VulkanRenderEncoder::SetIndexBuffer(GPUHandle buffer, bool uses32BitIndices, uint64_t offset)
{
    VulkanBuffer* resolved = ResolveBuffer(buffer, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    if (!resolved) {
        return;
    }
    // Vulkan wants the offset to be a multiple of the index size: 4 bytes for 32-bit indices, 2
    // for 16-bit.
    vkCmdBindIndexBuffer(m_CommandBuffer, resolved->GetBuffer(), offset,
                         uses32BitIndices ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16);
}

// The range check subtracts instead of adding, because offset + size can wrap: offset 8 with size
// 4294967292 would add up to 4 and seem to fit. Testing offset against the block size first keeps
// the subtraction from going below zero.
void VulkanRenderEncoder::SetPushConstants(uint32_t offset, uint32_t size, const void* data)
{
    // Vulkan does not allow a size of 0, and without a bound pipeline there is no layout to push
    // to.
    if (!data || size == 0 || m_CurrentLayout == VK_NULL_HANDLE) {
        return;
    }
    // Only the block the layout declares may be written, with exactly its stages.
    if (offset % 4 != 0 || size % 4 != 0 || offset > VulkanPipeline::kPushConstantSize ||
        size > VulkanPipeline::kPushConstantSize - offset) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderEncoder: Push constants %u+%u are outside the %u-byte block", offset, size,
                        VulkanPipeline::kPushConstantSize);
        return;
    }
    vkCmdPushConstants(m_CommandBuffer, m_CurrentLayout, VulkanPipeline::kPushConstantStages, offset, size, data);
}

void VulkanRenderEncoder::Draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex,
                               uint32_t firstInstance)
{
    // Recorded as given, so a pipeline and the buffers it reads must already be bound.
    vkCmdDraw(m_CommandBuffer, vertexCount, instanceCount, firstVertex, firstInstance);
}

void VulkanRenderEncoder::DrawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex,
                                      int32_t vertexOffset, uint32_t firstInstance)
{
    // The vertexOffset is added to each index before the vertex is fetched: index 5 with offset
    // 100 reads vertex 105. It is signed, so it may also shift downwards.
    vkCmdDrawIndexed(m_CommandBuffer, indexCount, instanceCount, firstIndex, vertexOffset, firstInstance);
}

void VulkanRenderEncoder::DrawIndexedIndirect(GPUHandle buffer, uint64_t offset, uint32_t drawCount)
{
    VulkanBuffer* resolved = ResolveBuffer(buffer, VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT);
    if (!resolved) {
        return;
    }
    // Commands are read tightly packed from offset on: draw 0 at offset, draw 1 at offset + 20,
    // draw 2 at offset + 40.
    vkCmdDrawIndexedIndirect(m_CommandBuffer, resolved->GetBuffer(), offset, drawCount, kIndirectStride);
}

void VulkanRenderEncoder::DrawIndexedIndirectCount(GPUHandle buffer, uint64_t offset, GPUHandle countBuffer,
                                                   uint64_t countOffset, uint32_t maxDrawCount)
{
    VulkanBuffer* resolved = ResolveBuffer(buffer, VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT);
    // Vulkan requires indirect usage for the buffer holding the count as well, not just for the
    // one holding the commands.
    VulkanBuffer* count = ResolveBuffer(countBuffer, VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT);
    // Without device support nothing is drawn and no fallback is tried, so the caller has to
    // choose DrawIndexedIndirect itself.
    if (!resolved || !count || !m_Context || !m_Context->supportsDrawIndirectCount) {
        return;
    }
    // The GPU reads the count when it executes the command and caps it at maxDrawCount: a stored
    // 500 with a maximum of 256 draws 256. The command buffer must have room for maxDrawCount
    // entries.
    vkCmdDrawIndexedIndirectCount(m_CommandBuffer, resolved->GetBuffer(), offset, count->GetBuffer(), countOffset,
                                  maxDrawCount, kIndirectStride);
}

void VulkanRenderEncoder::SetViewport(float x, float y, float width, float height, float minDepth, float maxDepth)
{
    const VkViewport viewport{x, y, width, height, minDepth, maxDepth};
    vkCmdSetViewport(m_CommandBuffer, 0, 1, &viewport);
}

void VulkanRenderEncoder::SetScissor(int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    // Vulkan rejects a negative scissor offset although the type is signed, so callers must clamp
    // x and y to 0 or more.
    const VkRect2D scissor{{x, y}, {width, height}};
    vkCmdSetScissor(m_CommandBuffer, 0, 1, &scissor);
}

} // namespace Orvek::Renderer
