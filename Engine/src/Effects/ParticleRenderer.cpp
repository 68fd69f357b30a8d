#include "Effects/ParticleRenderer.h"

#include <cstddef>
#include <cstring>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

namespace Orvek::Effects {

namespace {

/// The 128-byte push block of the scene shaders; particles read the colour, the disc switch and opacity.
struct ParticlePush {
    float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float baseColor[3] = {1.0f, 1.0f, 1.0f};
    float metallic = 1.0f; ///< above 0.5: soft disc
    float emissiveColor[3] = {0.0f, 0.0f, 0.0f};
    float roughness = 0.0f;
    float emissiveStrength = 0.0f;
    float opacity = 1.0f;
    float alphaCutoff = 0.0f;
    int32_t flags = 0;
    float trailing[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(ParticlePush) == 128);

} // namespace

std::vector<EffectRenderer::ShaderPair> ParticleRenderer::ShaderPairs() const
{
    return {{"particle.vert", "particle.frag"}};
}

uint64_t ParticleRenderer::InstanceBufferSize() const
{
    return static_cast<uint64_t>(kInstanceCapacity) * kFramesInFlight * sizeof(ParticleInstance);
}

const VkPipelineVertexInputStateCreateInfo* ParticleRenderer::VertexInput() const
{
    auto* self = const_cast<ParticleRenderer*>(this);
    self->m_Bindings[0] = {0, sizeof(QuadVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    self->m_Bindings[1] = {1, sizeof(ParticleInstance), VK_VERTEX_INPUT_RATE_INSTANCE};
    const VkVertexInputAttributeDescription attributes[6] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(QuadVertex, position)},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(QuadVertex, uv)},
        {2, 1, VK_FORMAT_R32G32B32_SFLOAT, offsetof(ParticleInstance, worldPos)},
        {3, 1, VK_FORMAT_R32G32_SFLOAT, offsetof(ParticleInstance, size)}, // size, alpha
        {4, 1, VK_FORMAT_R32G32_SFLOAT, offsetof(ParticleInstance, stretchDir)},
        {5, 1, VK_FORMAT_R32_SFLOAT, offsetof(ParticleInstance, stretch)},
    };
    std::memcpy(self->m_Attributes, attributes, sizeof(attributes));
    self->m_VertexInput = {};
    self->m_VertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    self->m_VertexInput.vertexBindingDescriptionCount = 2;
    self->m_VertexInput.pVertexBindingDescriptions = m_Bindings;
    self->m_VertexInput.vertexAttributeDescriptionCount = 6;
    self->m_VertexInput.pVertexAttributeDescriptions = m_Attributes;
    return &m_VertexInput;
}

void ParticleRenderer::BeginFrame(uint32_t frameIndex)
{
    m_Frame = frameIndex % kFramesInFlight;
    m_Gathered = false;
}

uint32_t ParticleRenderer::Render(const EffectView& view, ECS::World* world)
{
    const Renderer::VulkanPipeline* pipeline = Pipeline(view.pass, 0);
    if (!IsInitialized() || pipeline == nullptr || world == nullptr || view.commandBuffer == VK_NULL_HANDLE ||
        view.viewSet == VK_NULL_HANDLE) {
        return 0;
    }
    if (view.frameIndex % kFramesInFlight != m_Frame) {
        BeginFrame(view.frameIndex);
    }
    const uint64_t regionStart = static_cast<uint64_t>(m_Frame) * kInstanceCapacity * sizeof(ParticleInstance);
    if (!m_Gathered) {
        // Every view of a frame draws the same particles: gather and upload them once.
        const uint32_t dropped = BuildParticleInstances(*world, kInstanceCapacity, m_Instances);
        if (dropped > 0 && !m_WarnedOverflow) {
            ORVEK_LOG_WARN(RENDER, "ParticleRenderer: %u particles past the %u of a frame were not drawn", dropped,
                           kInstanceCapacity);
            m_WarnedOverflow = true;
        }
        auto* mapped = static_cast<uint8_t*>(InstanceBuffer()->Map());
        if (mapped == nullptr) {
            m_Instances.clear();
        } else if (!m_Instances.empty()) {
            std::memcpy(mapped + regionStart, m_Instances.data(), m_Instances.size() * sizeof(ParticleInstance));
        }
        m_Gathered = true;
    }
    if (m_Instances.empty()) {
        return 0;
    }
    const VkExtent2D extent = SwapchainExtent();
    if ((view.width == 0 || view.height == 0) && (extent.width == 0 || extent.height == 0)) {
        return 0;
    }
    const VkCommandBuffer commandBuffer = view.commandBuffer;
    pipeline->Bind(commandBuffer);
    SetViewport(view);
    BindMainSet(commandBuffer, pipeline->GetLayout(), view.viewSet);
    const ParticlePush push;
    vkCmdPushConstants(commandBuffer, pipeline->GetLayout(), Renderer::VulkanPipeline::kPushConstantStages, 0,
                       sizeof(push), &push);
    BindQuad(commandBuffer, regionStart);
    vkCmdDrawIndexed(commandBuffer, 6, static_cast<uint32_t>(m_Instances.size()), 0, 0, 0);
    return 1;
}

} // namespace Orvek::Effects
