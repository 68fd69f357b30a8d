#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "Math/Matrix4.h"
#include "Math/Vector3.h"

namespace Orvek::Renderer {
class MergedGeometryBuffer;
class VulkanPipeline;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

struct EntityGPUBuffers;
struct RenderFrameContext;

/// Binds pipeline with the view's main set as set 0 (at material record 0, the identity bones) and the bindless
/// set as set 1; returns the set bound (null when the view has none).
VkDescriptorSet BindScenePipeline(const RenderFrameContext& view, const Renderer::VulkanPipeline& pipeline);

/// What one main-layout set holds, for pools of copies of the view's set.
std::vector<VkDescriptorPoolSize> MainSetPoolSizes();

/// Binds a main-layout set as set 0 with its one dynamic offset: where the draw's material record starts.
void BindMainSet(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkDescriptorSet set, uint32_t materialOffset);

/// Binds entity geometry into a view's command buffer: an entity's own buffers each time, the merged buffers
/// only when another entity's replaced them.
class GeometryBinder {
public:
    explicit GeometryBinder(const Renderer::MergedGeometryBuffer* merged) : m_Merged(merged) {}

    /// False when the record has no geometry to bind.
    bool Bind(VkCommandBuffer commandBuffer, const EntityGPUBuffers& record);
    /// True when the record's mesh lies in the merged buffers.
    bool IsMerged(const EntityGPUBuffers& record) const;
    /// Draws the record's whole mesh from the buffers Bind bound.
    void DrawWhole(VkCommandBuffer commandBuffer, const EntityGPUBuffers& record) const;

private:
    const Renderer::MergedGeometryBuffer* m_Merged;
    bool m_MergedBound = false;
};

/// One outline or wireframe-overlay draw: the overlay shaders read the colour and width (outline) or opacity
/// (wireframe) from the push block alone.
struct OverlayDraw {
    const EntityGPUBuffers* record = nullptr;
    Math::Matrix4 model;
    Math::Vector3 color;
    float amount = 0.0f;
    uint32_t boneOffset = 0; ///< the identities unless skinned
    bool skinned = false;
};

/// Binds pipeline and records draws with it; nothing for an empty list. Returns the draws recorded.
uint32_t RecordOverlayDraws(const RenderFrameContext& view, const Renderer::VulkanPipeline& pipeline,
                            const std::vector<OverlayDraw>& draws, bool outline);

} // namespace Orvek::ECS
