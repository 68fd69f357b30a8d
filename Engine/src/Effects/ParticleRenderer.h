#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "Effects/EffectRenderer.h"
#include "Effects/EffectSources.h"
#include "Effects/ParticleInstances.h"
#include "Effects/ParticleQuadInput.h"

namespace Orvek::Effects {

/// Draws the live CPU particles of every emitter as soft camera-facing discs (stretched along their speed
/// for velocity-stretched emitters) with one instanced draw per view. Each frame in flight has its own
/// instance region, written once per frame, so no frame in flight sees the next frame's particles.
class ParticleRenderer final : public EffectRenderer {
public:
    static constexpr uint32_t kInstanceCapacity = 16384; ///< per frame

    /// Once per frame, before its first view: the frame's region is gathered again at the next Render.
    void BeginFrame(uint32_t frameIndex);
    /// Records the particles of the frame's emitters into the view's pass; returns the draws recorded (0 or 1).
    uint32_t Render(const EffectView& view, const EffectSources& sources);

    /// The instances of the last gathered frame, for tests and statistics.
    const std::vector<ParticleInstance>& GetInstances() const { return m_Instances; }

protected:
    const char* Name() const override { return "ParticleRenderer"; }
    std::vector<ShaderPair> ShaderPairs() const override;
    const VkPipelineVertexInputStateCreateInfo* VertexInput() const override;
    uint64_t InstanceBufferSize() const override;

private:
    std::vector<ParticleInstance> m_Instances;
    FrameInstanceRegion m_Region;
    bool m_WarnedOverflow = false;
    ParticleQuadInput m_Input;
};

} // namespace Orvek::Effects
