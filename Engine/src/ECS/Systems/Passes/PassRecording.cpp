/*
 * Shared recording helpers for passes that draw entity meshes with the main set layout.
 * RecordOverlayDraws shows the whole path: it binds the pipeline and the view's sets once, then
 * for each draw binds geometry, switches set 0 if the bones need another one, pushes constants and
 * draws. GeometryBinder remembers whether the merged buffers are still bound, so its state holds
 * for one command buffer only, and only while nothing else binds vertex or index buffers there.
 */
#include "ECS/Systems/Passes/PassRecording.h"

#include "ECS/Systems/BoneArena.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

namespace Orvek::ECS {

namespace {
constexpr VkShaderStageFlags kRecordedPushStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
}

// Set 0 is bound only when the view has one, and set 1 only when the scene has a bindless set. The
// returned set lets a caller track what is bound and derive per-draw copies from it.
VkDescriptorSet BindScenePipeline(const RenderFrameContext& view, const Renderer::VulkanPipeline& pipeline)
{
    const VkCommandBuffer commandBuffer = view.commandBuffer;
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.GetPipeline());
    const VkDescriptorSet set = view.ActiveSet();
    if (set != VK_NULL_HANDLE) {
        BindMainSet(commandBuffer, pipeline.GetLayout(), set, 0);
    }
    const Renderer::BindlessResourceManager* bindless = view.scene != nullptr ? view.scene->bindless : nullptr;
    if (bindless != nullptr && bindless->GetDescriptorSet() != VK_NULL_HANDLE) {
        const VkDescriptorSet bindlessSet = bindless->GetDescriptorSet();
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.GetLayout(), 1, 1,
                                &bindlessSet, 0, nullptr);
    }
    return set;
}

// Sizes for a single set, so a pool for N copies needs N times these counts. The one dynamic
// storage buffer is the descriptor that takes BindMainSet's offset.
std::vector<VkDescriptorPoolSize> MainSetPoolSizes()
{
    return {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2},
            {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 14},
            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8},
            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 1}};
}

// Vulkan wants exactly one dynamic offset per dynamic descriptor in the set, here one. The offset
// is in bytes and must respect the device's storage buffer offset alignment.
void BindMainSet(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkDescriptorSet set, uint32_t materialOffset)
{
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 1, &materialOffset);
}

bool GeometryBinder::IsMerged(const EntityGPUBuffers& record) const
{
    return record.mergedRange.valid && m_Merged != nullptr;
}

bool GeometryBinder::Bind(VkCommandBuffer commandBuffer, const EntityGPUBuffers& record)
{
    const VkDeviceSize offset = 0;
    if (IsMerged(record)) {
        // Merged meshes share one pair of buffers, so a run of them needs a single bind. For the
        // draws merged, merged, own, merged, buffers are bound for the first, third and fourth.
        if (!m_MergedBound) {
            const VkBuffer vertexBuffer = m_Merged->GetVertexBuffer()->GetBuffer();
            vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &offset);
            vkCmdBindIndexBuffer(commandBuffer, m_Merged->GetIndexBuffer()->GetBuffer(), 0, VK_INDEX_TYPE_UINT32);
            m_MergedBound = true;
        }
        return true;
    }
    if (record.vertexBuffer && record.indexBuffer) {
        const VkBuffer vertexBuffer = record.vertexBuffer->GetBuffer();
        vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &offset);
        vkCmdBindIndexBuffer(commandBuffer, record.indexBuffer->GetBuffer(), 0, VK_INDEX_TYPE_UINT32);
        // These buffers have displaced the merged ones, so the next merged record must bind again.
        m_MergedBound = false;
        return true;
    }
    return false;
}

void GeometryBinder::DrawWhole(VkCommandBuffer commandBuffer, const EntityGPUBuffers& record) const
{
    if (IsMerged(record)) {
        // The shared buffers hold many meshes, so the draw starts at this mesh's first index, and
        // vertexOffset is added to each index to reach its vertices. An entity's own buffers start
        // at zero for both.
        vkCmdDrawIndexed(commandBuffer, record.mergedRange.indexCount, 1, record.mergedRange.firstIndex,
                         static_cast<int32_t>(record.mergedRange.vertexOffset), 0);
    } else {
        vkCmdDrawIndexed(commandBuffer, record.indexCount, 1, 0, 0, 0);
    }
}

uint32_t RecordOverlayDraws(const RenderFrameContext& view, const Renderer::VulkanPipeline& pipeline,
                            const std::vector<OverlayDraw>& draws, bool outline)
{
    const VkCommandBuffer commandBuffer = view.commandBuffer;
    if (draws.empty() || commandBuffer == VK_NULL_HANDLE || view.scene == nullptr) {
        return 0;
    }
    const VkDescriptorSet set = BindScenePipeline(view, pipeline);
    VkDescriptorSet bound = set;
    // A fresh binder per call assumes nothing about buffers bound earlier in the command buffer.
    GeometryBinder geometry(view.scene->entities != nullptr ? view.scene->entities->GetMergedGeometry() : nullptr);
    uint32_t recorded = 0;
    for (const OverlayDraw& draw : draws) {
        Renderer::PushConstants push{};
        push.model = draw.model;
        push.baseColor[0] = draw.color.x;
        push.baseColor[1] = draw.color.y;
        push.baseColor[2] = draw.color.z;
        // The overlay shaders reuse the material push block: an amount of 0.5 is sent as metallic
        // 0.5 and opacity 0 for an outline, but as metallic 0 and opacity 0.5 for a wireframe.
        push.metallic = outline ? draw.amount : 0.0f;
        push.roughness = 0.0f;
        push.opacity = outline ? 0.0f : draw.amount;
        push.alphaCutoff = 0.0f;
        push.flags = draw.skinned ? Renderer::MaterialFlag::kSkinned : 0;
        // A draw without geometry is skipped before any set or push constant is touched, and is
        // not counted.
        if (draw.record == nullptr || !geometry.Bind(commandBuffer, *draw.record)) {
            continue;
        }
        // A skinned draw binds the copy of the set that shows its bones.
        const VkDescriptorSet drawSet =
            view.scene->bones != nullptr
                ? view.scene->bones->SetFor(set, pipeline.GetDescriptorSetLayout(), draw.boneOffset)
                : set;
        // Set 0 is rebound only when it differs from the last one bound, so neighbouring draws
        // that share a set cost no extra bind. A null set leaves the previous binding in place.
        if (drawSet != VK_NULL_HANDLE && drawSet != bound) {
            BindMainSet(commandBuffer, pipeline.GetLayout(), drawSet, 0);
            bound = drawSet;
        }
        vkCmdPushConstants(commandBuffer, pipeline.GetLayout(), kRecordedPushStages, 0, sizeof(push), &push);
        geometry.DrawWhole(commandBuffer, *draw.record);
        ++recorded;
    }
    return recorded;
}

} // namespace Orvek::ECS
