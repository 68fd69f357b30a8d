/*
 * Draws rain or snow as particle quads. Render builds and uploads the instances while m_Region
 * reports nothing gathered; calls that find it marked draw the same m_Instances again, and their
 * rain flag then affects only the push block.
 */
#include "Effects/WeatherRenderer.h"

#include "Effects/ParticlePush.h"
#include "Effects/WeatherInstances.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Simulation/WeatherSystem.h"

namespace Orvek::Effects {

static_assert(WeatherRenderer::kInstanceCapacity == kWeatherRecordLimit, "every record looked at fits");

std::vector<EffectRenderer::ShaderPair> WeatherRenderer::ShaderPairs() const
{
    return {{"particle.vert", "particle.frag", "particle ", "particle "}};
}

uint64_t WeatherRenderer::InstanceBufferSize() const
{
    // Room for a full set of instances per frame in flight, so writing one frame's region need not
    // touch another's.
    return static_cast<uint64_t>(kInstanceCapacity) * Renderer::kFramesInFlight * sizeof(ParticleInstance);
}

void WeatherRenderer::BeginFrame(uint32_t frameIndex) { m_Region.BeginFrame(frameIndex); }

uint32_t WeatherRenderer::Render(const EffectView& view, const Simulation::WeatherSystem* weather, bool rain)
{
    const Renderer::VulkanPipeline* pipeline = Pipeline(view.pass, 0);
    if (!IsInitialized() || pipeline == nullptr || weather == nullptr || view.commandBuffer == VK_NULL_HANDLE ||
        view.viewSet == VK_NULL_HANDLE) {
        return 0;
    }
    const uint64_t regionStart = m_Region.Enter(view.frameIndex, kInstanceCapacity * sizeof(ParticleInstance));
    if (!m_Region.IsGathered()) {
        BuildWeatherInstances(weather->GetParticles(), weather->GetActiveCount(), rain, m_Instances);
        if (!UploadInstances(m_Instances.data(), m_Instances.size() * sizeof(ParticleInstance), regionStart)) {
            // Without uploaded data the region must not be drawn. It is still marked as gathered
            // below, so later calls return 0 instead of retrying while the mark holds.
            m_Instances.clear();
        }
        m_Region.MarkGathered();
    }
    if (m_Instances.empty()) {
        return 0;
    }
    const ParticlePush push = ParticlePush::Weather(rain);
    return DrawQuadInstances(view, *pipeline, &push, sizeof(push), regionStart,
                             static_cast<uint32_t>(m_Instances.size()));
}

} // namespace Orvek::Effects
