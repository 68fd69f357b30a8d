#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ECS/Systems/RenderFrameContext.h"

namespace Orvek::Effects {
class GrassRenderer;
class ParticleRenderer;
} // namespace Orvek::Effects

namespace Orvek::ECS {

struct ScenePassSetup;

/// The effects drawn after the sprites of every view: grass volumes, then the CPU particles. A renderer
/// that cannot start is left out for the run; the others still draw.
class EffectsPass {
public:
    EffectsPass();
    ~EffectsPass();
    EffectsPass(const EffectsPass&) = delete;
    EffectsPass& operator=(const EffectsPass&) = delete;

    /// Builds the renderers; those that cannot start are dropped (logged).
    void Initialize(const ScenePassSetup& setup, const std::string& shaderDirectory);
    /// Builds the render targets' pipelines on setup.offscreenRenderPass (drops them for none).
    void InitializeOffscreen(const ScenePassSetup& setup);
    /// Rebuilds the renderers' pipelines from directory's GLSL; each keeps its old one on any failure. True
    /// when every renderer reloaded.
    bool ReloadShaders(const std::string& directory);
    void Shutdown();
    bool IsEmpty() const { return !m_Particles && !m_Grass; }

    /// Once per frame, before its first view.
    void BeginFrame(uint32_t frameIndex);
    /// Records the effects into the view; returns the draws recorded.
    uint32_t Record(const RenderFrameContext& view);

    const Effects::ParticleRenderer* GetParticleRenderer() const { return m_Particles.get(); }
    const Effects::GrassRenderer* GetGrassRenderer() const { return m_Grass.get(); }

private:
    VkDescriptorSetLayout m_SetLayout = VK_NULL_HANDLE;
    std::unique_ptr<Effects::GrassRenderer> m_Grass;
    std::unique_ptr<Effects::ParticleRenderer> m_Particles;
};

} // namespace Orvek::ECS
