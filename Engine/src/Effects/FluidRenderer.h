#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "Effects/EffectRenderer.h"
#include "Effects/EffectSources.h"
#include "Effects/FluidCellInstances.h"

namespace Orvek::Simulation {
class FluidSystem;
}

namespace Orvek::Effects {

/// Draws one camera-facing quad per dense cell of every visible fluid volume, in the fluid's colour and
/// opacity weighted by the cell's density, with one instanced draw per view. Draws nothing until it is given
/// the fluid simulation. Each frame in flight has its own instance region.
class FluidRenderer final : public EffectRenderer {
public:
    static constexpr uint32_t kInstanceCapacity = 16384; ///< per frame

    FluidRenderer();

    /// The simulation whose grids are drawn (not owned); null draws nothing.
    void SetParticleSource(const Simulation::FluidSystem* fluids) { m_Fluids = fluids; }
    const Simulation::FluidSystem* GetParticleSource() const { return m_Fluids; }

    /// Once per frame, before its first view: the frame's region is gathered again at the next Render.
    void BeginFrame(uint32_t frameIndex);
    /// Records the dense cells of the frame's fluid volumes into the view's pass; returns the draws recorded.
    uint32_t Render(const EffectView& view, const EffectSources& sources);

    /// The instances of the last gathered frame, for tests and statistics.
    const std::vector<FluidCellInstance>& GetInstances() const { return m_Instances; }

protected:
    const char* Name() const override { return "FluidRenderer"; }
    std::vector<ShaderPair> ShaderPairs() const override;
    const VkPipelineVertexInputStateCreateInfo* VertexInput() const override { return &m_VertexInput; }
    uint64_t InstanceBufferSize() const override;

private:
    const Simulation::FluidSystem* m_Fluids = nullptr;
    std::vector<FluidCellInstance> m_Instances;
    FrameInstanceRegion m_Region;
    bool m_WarnedOverflow = false;
    VkVertexInputBindingDescription m_Bindings[2]{};
    VkVertexInputAttributeDescription m_Attributes[5]{};
    VkPipelineVertexInputStateCreateInfo m_VertexInput{};
};

} // namespace Orvek::Effects
