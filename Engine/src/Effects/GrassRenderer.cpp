/*
 * Turns the visible grass volumes of a world into instanced, indexed draws of one shared blade
 * mesh. CreateMesh uploads that mesh once, and what differs between volumes travels in a push
 * block that MakeGrassPush fills from the volume and its transform. Render walks the volumes,
 * skips those that give no push block, and binds the shared state only when the first drawable one
 * turns up. It records nothing unless the pipeline, the view's descriptor set and both mesh
 * buffers are present.
 */
#include "Effects/GrassRenderer.h"

#include <cmath>
#include <cstddef>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

namespace Orvek::Effects {

namespace {

/// A blade vertex: position in blade units, uv whose y is the height fraction.
struct BladeVertex {
    // Both the stride and the attribute offsets in VertexInput come from this struct, so a new
    // member also needs an attribute there and a new size in the assert.
    float position[3];
    float uv[2];
};
static_assert(sizeof(BladeVertex) == 20);

// Three left and right pairs that narrow with height, then the tip. The u coordinate is x + 0.5,
// so -0.35 becomes 0.15.
constexpr BladeVertex kBlade[7] = {
    {{-0.5f, 0.0f, 0.0f}, {0.0f, 0.0f}},     {{0.5f, 0.0f, 0.0f}, {1.0f, 0.0f}},
    {{-0.35f, 0.33f, 0.0f}, {0.15f, 0.33f}}, {{0.35f, 0.33f, 0.0f}, {0.85f, 0.33f}},
    {{-0.2f, 0.66f, 0.0f}, {0.3f, 0.66f}},   {{0.2f, 0.66f, 0.0f}, {0.7f, 0.66f}},
    {{0.0f, 1.0f, 0.0f}, {0.5f, 1.0f}},
};
// Two triangles for each of the two lower segments and one for the tip: 5 triangles of 3 indices
// make 15. They all wind the same way.
constexpr uint32_t kBladeIndices[GrassRenderer::kBladeIndexCount] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6};

bool Positive(float value) { return std::isfinite(value) && value > 0.0f; }

} // namespace

bool MakeGrassPush(const ECS::GrassVolumeComponent& volume, const ECS::TransformComponent& transform, GrassPush& out)
{
    const Math::Vector3& p = transform.position;
    // Only the x and z half extents are tested, as the y one is not used. A failure returns before
    // out is touched.
    if (!Positive(volume.halfExtents.x) || !Positive(volume.halfExtents.z) || !std::isfinite(p.x) ||
        !std::isfinite(p.y) || !std::isfinite(p.z)) {
        return false;
    }
    // Clears what is not assigned below: the rest of the matrix, metallic, roughness and the
    // padding.
    out = GrassPush{};
    // A column-major scale and translation. With half extents 10 and 5 at (1, 2, 3), the point (1,
    // 0, 1) lands on (11, 2, 8).
    out.model[0] = volume.halfExtents.x;
    out.model[5] = 1.0f;
    out.model[10] = volume.halfExtents.z;
    out.model[12] = p.x;
    out.model[13] = p.y;
    out.model[14] = p.z;
    out.model[15] = 1.0f;
    out.baseColor[0] = volume.baseColor.x;
    out.baseColor[1] = volume.baseColor.y;
    out.baseColor[2] = volume.baseColor.z;
    out.tipColor[0] = volume.tipColor.x;
    out.tipColor[1] = volume.tipColor.y;
    out.tipColor[2] = volume.tipColor.z;
    out.bladeHeight = volume.bladeHeight;
    out.bladeHeightVariance = volume.bladeHeightVariance;
    out.bladeWidth = volume.bladeWidth;
    // Render uses this value as the instance count, so the cap bounds the draw itself: 250000
    // becomes 100000.
    out.density = volume.density < GrassRenderer::kMaxBlades ? volume.density : GrassRenderer::kMaxBlades;
    out.windSwayStrength = volume.windSwayStrength;
    return true;
}

GrassRenderer::GrassRenderer() = default;

// Defined here because unique_ptr needs the complete VulkanBuffer type to delete it.
GrassRenderer::~GrassRenderer() = default;

std::vector<EffectRenderer::ShaderPair> GrassRenderer::ShaderPairs() const { return {{"grass.vert", "grass.frag"}}; }

const VkPipelineVertexInputStateCreateInfo* GrassRenderer::VertexInput() const
{
    // The returned struct points at the binding and attribute arrays, so all three are members:
    // locals would dangle once this returns.
    auto* self = const_cast<GrassRenderer*>(this);
    self->m_Binding = {0, sizeof(BladeVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    self->m_Attributes[0] = {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(BladeVertex, position)};
    self->m_Attributes[1] = {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(BladeVertex, uv)};
    self->m_VertexInput = {};
    self->m_VertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    self->m_VertexInput.vertexBindingDescriptionCount = 1;
    self->m_VertexInput.pVertexBindingDescriptions = &m_Binding;
    self->m_VertexInput.vertexAttributeDescriptionCount = 2;
    self->m_VertexInput.pVertexAttributeDescriptions = m_Attributes;
    return &m_VertexInput;
}

void GrassRenderer::AdjustPipeline(Renderer::PipelineConfig& config) const
{
    // Blades are opaque: they write depth and do not blend.
    config.depthWriteEnable = true;
    config.blendEnable = false;
}

bool GrassRenderer::CreateMesh()
{
    m_Vertices = std::make_unique<Renderer::VulkanBuffer>(Context());
    if (!m_Vertices->Create(sizeof(kBlade), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true) ||
        !m_Vertices->UploadData(kBlade, sizeof(kBlade), 0)) {
        ORVEK_LOG_ERROR(RENDER, "GrassRenderer: Failed to create blade vertex buffer");
        // Dropping the half-made buffer keeps Render's null check meaningful. If the index buffer
        // fails below, the vertex buffer stays, and Render still refuses to draw.
        m_Vertices.reset();
        return false;
    }
    m_Indices = std::make_unique<Renderer::VulkanBuffer>(Context());
    if (!m_Indices->Create(sizeof(kBladeIndices), VK_BUFFER_USAGE_INDEX_BUFFER_BIT, true) ||
        !m_Indices->UploadData(kBladeIndices, sizeof(kBladeIndices), 0)) {
        ORVEK_LOG_ERROR(RENDER, "GrassRenderer: Failed to create blade index buffer");
        m_Indices.reset();
        return false;
    }
    return true;
}

void GrassRenderer::ReleaseMesh()
{
    m_Indices.reset();
    m_Vertices.reset();
}

uint32_t GrassRenderer::Render(const EffectView& view, ECS::World* world)
{
    const Renderer::VulkanPipeline* pipeline = Pipeline(view.pass, 0);
    if (!IsInitialized() || pipeline == nullptr || world == nullptr || view.commandBuffer == VK_NULL_HANDLE ||
        view.viewSet == VK_NULL_HANDLE || !m_Vertices || !m_Indices) {
        return 0;
    }
    const VkCommandBuffer commandBuffer = view.commandBuffer;
    bool bound = false;
    uint32_t draws = 0;
    for (const ECS::Entity entity : world->GetEntitiesWith<ECS::GrassVolumeComponent>()) {
        const ECS::TransformComponent* transform = world->GetComponent<ECS::TransformComponent>(entity);
        const ECS::GrassVolumeComponent* volume = world->GetComponent<ECS::GrassVolumeComponent>(entity);
        GrassPush push;
        if (transform == nullptr || !transform->visible || volume == nullptr ||
            !MakeGrassPush(*volume, *transform, push)) {
            continue;
        }
        // The size test comes first, so only capped volumes enter the set; insert reports true
        // just the first time, which keeps the warning from repeating every frame.
        if (volume->density > kMaxBlades && m_WarnedDensity.insert(entity).second) {
            ORVEK_LOG_WARN(RENDER, "GrassRenderer: a volume's %u blades are drawn as %u", volume->density, kMaxBlades);
        }
        // Binding waits for a drawable volume, so a world without one leaves the command buffer
        // untouched. If the viewport cannot be set, draws is still 0 here.
        if (!bound) {
            pipeline->Bind(commandBuffer);
            if (!SetViewport(view)) {
                return draws;
            }
            vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->GetLayout(), 0, 1,
                                    &view.viewSet, 0, nullptr);
            const VkBuffer buffer = m_Vertices->GetBuffer();
            const VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer, &offset);
            vkCmdBindIndexBuffer(commandBuffer, m_Indices->GetBuffer(), 0, VK_INDEX_TYPE_UINT32);
            bound = true;
        }
        // The values are copied into the command buffer at this call, so push can be a local that
        // the next volume replaces.
        vkCmdPushConstants(commandBuffer, pipeline->GetLayout(), Renderer::VulkanPipeline::kPushConstantStages, 0,
                           sizeof(push), &push);
        vkCmdDrawIndexed(commandBuffer, kBladeIndexCount, push.density, 0, 0, 0);
        ++draws;
    }
    return draws;
}

} // namespace Orvek::Effects
