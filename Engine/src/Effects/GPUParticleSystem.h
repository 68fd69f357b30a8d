#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "Renderer/ComputePipelineHelper.h"

namespace Orvek::Renderer {
class VulkanBuffer;
class VulkanContext;
} // namespace Orvek::Renderer

namespace Orvek::Effects {

/// The pool a GPU particle system is set up with. The emitter values are kept for the simulation shader's
/// owner; only maxParticles sizes anything.
struct GPUParticleSettings {
    float emitterPosition[3] = {0.0f, 0.0f, 0.0f};
    float spawnRadius = 0.0f;
    float initialVelocity[3] = {1.0f, 0.0f, 0.5f};
    float gravity[3] = {0.0f, -9.8f, 0.0f};
    float drag = 0.1f;
    float speedScale = 1.0f;
    float startColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float endColor[4] = {1.0f, 1.0f, 0.0f, 0.1f};
    float startSize = 0.3f;
    float lifetime = 3.0f;       ///< seconds
    float emissionRate = 100.0f; ///< particles per second
    float time = 0.0f;
    float endSize = 1.0f;
    uint32_t maxParticles = 65536; ///< pool capacity
};
static_assert(sizeof(GPUParticleSettings) == 104, "the settings record is 104 bytes");

/// A particle pool that lives on the GPU only: each frame one compute pass of "particle_simulate.comp"
/// (loaded from its compiled file on first use) runs over the whole pool and rebuilds the alive list. No CPU
/// code fills or draws the pool. Without the shader file the buffers stay and nothing is recorded.
///
/// The simulation never brings a dead particle back and nothing emits into the pool, so once a finished pass
/// lists no survivors every later pass would leave the buffers as they are: the pass is then no longer
/// recorded. What a pass counted is copied per frame slot, so the count read is always that of a pass whose
/// frame has been waited for.
class GPUParticleSystem {
public:
    static constexpr uint64_t kParticleBytes = 64; ///< one record of the simulation shader
    static constexpr uint64_t kEmitterBlockBytes = 256;
    static constexpr uint32_t kWorkGroupSize = 256; ///< the shader's invocations in x

    /// The context is not owned.
    explicit GPUParticleSystem(Renderer::VulkanContext* context);
    ~GPUParticleSystem();
    GPUParticleSystem(const GPUParticleSystem&) = delete;
    GPUParticleSystem& operator=(const GPUParticleSystem&) = delete;

    /// Copies the settings and creates the buffers; true at once when already initialised.
    bool Initialize(const GPUParticleSettings& settings);
    /// Creates the particle, alive-index and emitter buffers, replacing any previous ones; false (logged) at
    /// the first that fails.
    bool CreateBuffers();
    /// Records the frame's compute pass into commandBuffer, which must be outside any render pass, unless the
    /// pass last finished in frame slot frameIndex listed no survivors. The first call looks for the shader; a
    /// missing one is not looked for again. dt is not used.
    void Simulate(VkCommandBuffer commandBuffer, float dt = 0.0f, uint32_t frameIndex = 0);
    /// Frame slots whose passes' counts are kept; a pass recorded for a higher slot is always recorded.
    static constexpr uint32_t kCountedFrameSlots = 4;

    bool IsInitialized() const { return m_Initialized; }
    bool HasPipeline() const { return m_Pipeline.pipeline != VK_NULL_HANDLE; }
    const GPUParticleSettings& GetSettings() const { return m_Settings; }
    /// The buffers (null before Initialize), for tests that read back what the shader wrote.
    Renderer::VulkanBuffer* GetParticleBuffer() const { return m_ParticleBuffer.get(); }
    Renderer::VulkanBuffer* GetAliveIndexBuffer() const { return m_AliveIndexBuffer.get(); }
    Renderer::VulkanBuffer* GetEmitterBuffer() const { return m_EmitterBuffer.get(); }
    /// Work groups one pass dispatches in x for a pool of maxParticles.
    static uint32_t GroupCountFor(uint32_t maxParticles)
    {
        return static_cast<uint32_t>((uint64_t{maxParticles} + kWorkGroupSize - 1) / kWorkGroupSize);
    }

private:
    void ReleaseBuffers();

    Renderer::VulkanContext* m_Context;
    GPUParticleSettings m_Settings;
    std::unique_ptr<Renderer::VulkanBuffer> m_ParticleBuffer;   ///< binding 0
    std::unique_ptr<Renderer::VulkanBuffer> m_AliveIndexBuffer; ///< binding 1: count, then one slot a particle
    std::unique_ptr<Renderer::VulkanBuffer> m_EmitterBuffer;    ///< binding 2
    /// Per frame slot, the alive count its last pass ended with (host-visible, written by that pass).
    std::unique_ptr<Renderer::VulkanBuffer> m_CountReadback;
    Renderer::ComputePipelineSetup m_Pipeline;
    bool m_PipelineAttempted = false;
    bool m_Initialized = false;
};

} // namespace Orvek::Effects
