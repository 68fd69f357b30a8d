/*
 * Draws fluid cells as instanced quads, gathering them on the first view of a frame and reusing
 * them for the later ones. Render enters the frame's region of the instance buffer, fills it
 * through BuildFluidCellInstances and UploadInstances if that has not happened yet, then records
 * the draw from that region. The CPU list stays filled between views because its size is the
 * instance count.
 */
#include "Effects/FluidRenderer.h"

#include <cstddef>

#include "Effects/ParticlePush.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Simulation/FluidSystem.h"

namespace Orvek::Effects {

FluidRenderer::FluidRenderer()
{
    m_Bindings[0] = {0, sizeof(QuadVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    m_Bindings[1] = {1, sizeof(FluidCellInstance), VK_VERTEX_INPUT_RATE_INSTANCE};
    m_Attributes[0] = {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(QuadVertex, position)};
    m_Attributes[1] = {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(QuadVertex, uv)};
    m_Attributes[2] = {2, 1, VK_FORMAT_R32G32B32_SFLOAT, offsetof(FluidCellInstance, position)};
    m_Attributes[3] = {3, 1, VK_FORMAT_R32_SFLOAT, offsetof(FluidCellInstance, cellSize)};
    m_Attributes[4] = {4, 1, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(FluidCellInstance, color)}; // colour, opacity
    m_VertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    m_VertexInput.vertexBindingDescriptionCount = 2;
    // The create info points into this object's own arrays, so it is valid only as long as the
    // renderer lives at this address.
    m_VertexInput.pVertexBindingDescriptions = m_Bindings;
    m_VertexInput.vertexAttributeDescriptionCount = 5;
    m_VertexInput.pVertexAttributeDescriptions = m_Attributes;
}

std::vector<EffectRenderer::ShaderPair> FluidRenderer::ShaderPairs() const
{
    return {{"fluid.vert", "fluid.frag", "", "", false}};
}

uint64_t FluidRenderer::InstanceBufferSize() const
{
    // One full region per frame in flight, each 16384 x 32 = 524288 bytes, so writing one frame's
    // cells leaves the other frames' regions alone.
    return static_cast<uint64_t>(kInstanceCapacity) * Renderer::kFramesInFlight * sizeof(FluidCellInstance);
}

void FluidRenderer::BeginFrame(uint32_t frameIndex) { m_Region.BeginFrame(frameIndex); }

uint32_t FluidRenderer::Render(const EffectView& view, const EffectSources& sources)
{
    const Renderer::VulkanPipeline* pipeline = Pipeline(view.pass, 0);
    if (!IsInitialized() || pipeline == nullptr || m_Fluids == nullptr || view.commandBuffer == VK_NULL_HANDLE ||
        view.viewSet == VK_NULL_HANDLE) {
        return 0;
    }
    const uint64_t regionStart = m_Region.Enter(view.frameIndex, kInstanceCapacity * sizeof(FluidCellInstance));
    if (!m_Region.IsGathered()) {
        // Every view of a frame draws the same cells: gather and upload them once.
        const Simulation::FluidSystem* fluids = m_Fluids;
        const bool truncated = BuildFluidCellInstances(
            sources.fluids, [fluids](ECS::Entity entity) { return fluids->FindVolume(entity); }, kInstanceCapacity,
            m_Instances);
        // Warned once in the renderer's life, since a crowded scene would otherwise log it every
        // frame.
        if (truncated && !m_WarnedOverflow) {
            ORVEK_LOG_WARN(RENDER, "FluidRenderer: fluid cells past the %u of a frame were not drawn",
                           kInstanceCapacity);
            m_WarnedOverflow = true;
        }
        // After a failed upload the region does not hold these cells, so the list is emptied and
        // the frame's views draw nothing. The region still counts as gathered, which puts off the
        // next try until a new frame.
        if (!UploadInstances(m_Instances.data(), m_Instances.size() * sizeof(FluidCellInstance), regionStart)) {
            m_Instances.clear();
        }
        m_Region.MarkGathered();
    }
    if (m_Instances.empty()) {
        return 0;
    }
    const ParticlePush push = ParticlePush::Fluid();
    return DrawQuadInstances(view, *pipeline, &push, sizeof(push), regionStart,
                             static_cast<uint32_t>(m_Instances.size()));
}

} // namespace Orvek::Effects
