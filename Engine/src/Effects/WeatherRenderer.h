#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "Effects/EffectRenderer.h"
#include "Effects/ParticleInstances.h"
#include "Effects/ParticleQuadInput.h"

namespace Orvek::Simulation {
class WeatherSystem;
}

namespace Orvek::Effects {

/// Draws the live particles of a weather source as pale blue rain streaks or white snow flakes with one
/// instanced draw, with the particle shaders. Each frame in flight has its own instance region.
class WeatherRenderer final : public EffectRenderer {
public:
    static constexpr uint32_t kInstanceCapacity = 8000; ///< per frame: the records looked at

    /// Once per frame, before its first view: the frame's region is gathered again at the next Render.
    void BeginFrame(uint32_t frameIndex);
    /// Records weather's particles into the view's pass; returns the draws recorded (0 or 1).
    uint32_t Render(const EffectView& view, const Simulation::WeatherSystem* weather, bool rain);

    /// The instances of the last gathered frame, for tests and statistics.
    const std::vector<ParticleInstance>& GetInstances() const { return m_Instances; }

protected:
    const char* Name() const override { return "WeatherRenderer"; }
    std::vector<ShaderPair> ShaderPairs() const override;
    const VkPipelineVertexInputStateCreateInfo* VertexInput() const override { return &m_Input.info; }
    uint64_t InstanceBufferSize() const override;

private:
    std::vector<ParticleInstance> m_Instances;
    FrameInstanceRegion m_Region;
    ParticleQuadInput m_Input;
};

} // namespace Orvek::Effects
