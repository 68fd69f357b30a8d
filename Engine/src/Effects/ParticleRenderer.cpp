/*
 * Draws the frame's CPU particles with one instanced call per view. The first view that gets past
 * the checks builds the instance list and uploads it to the frame's region; later views of that
 * frame reuse both. BeginFrame has to come before a frame's first Render so that the list is
 * gathered anew.
 */
#include "Effects/ParticleRenderer.h"

#include "Effects/ParticlePush.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

namespace Orvek::Effects {

std::vector<EffectRenderer::ShaderPair> ParticleRenderer::ShaderPairs() const
{
    return {{"particle.vert", "particle.frag", "particle ", "particle "}};
}

uint64_t ParticleRenderer::InstanceBufferSize() const
{
    return static_cast<uint64_t>(kInstanceCapacity) * Renderer::kFramesInFlight * sizeof(ParticleInstance);
}

const VkPipelineVertexInputStateCreateInfo* ParticleRenderer::VertexInput() const { return &m_Input.info; }

void ParticleRenderer::BeginFrame(uint32_t frameIndex) { m_Region.BeginFrame(frameIndex); }

uint32_t ParticleRenderer::Render(const EffectView& view, const EffectSources& sources)
{
    const Renderer::VulkanPipeline* pipeline = Pipeline(view.pass, 0);
    // Leaving here does not mark the region gathered, so a later view of the same frame can still
    // do the gathering.
    if (!IsInitialized() || pipeline == nullptr || view.commandBuffer == VK_NULL_HANDLE ||
        view.viewSet == VK_NULL_HANDLE) {
        return 0;
    }
    const uint64_t regionStart = m_Region.Enter(view.frameIndex, kInstanceCapacity * sizeof(ParticleInstance));
    if (!m_Region.IsGathered()) {
        // Every view of a frame draws the same particles: gather and upload them once.
        const uint32_t dropped = BuildParticleInstances(sources.emitters, kInstanceCapacity, m_Instances);
        // The flag is not reset by BeginFrame, so the warning appears once in the renderer's
        // lifetime.
        if (dropped > 0 && !m_WarnedOverflow) {
            ORVEK_LOG_WARN(RENDER, "ParticleRenderer: %u particles past the %u of a frame were not drawn", dropped,
                           kInstanceCapacity);
            m_WarnedOverflow = true;
        }
        if (!UploadInstances(m_Instances.data(), m_Instances.size() * sizeof(ParticleInstance), regionStart)) {
            // After a failed upload the buffer does not hold these particles; an empty list makes
            // this view and the frame's later ones draw nothing.
            m_Instances.clear();
        }
        // Set after a failure as well, so the upload is not tried again for each view.
        m_Region.MarkGathered();
    }
    if (m_Instances.empty()) {
        return 0;
    }
    const ParticlePush push = ParticlePush::Particles();
    return DrawQuadInstances(view, *pipeline, &push, sizeof(push), regionStart,
                             static_cast<uint32_t>(m_Instances.size()));
}

} // namespace Orvek::Effects
