#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ECS/Systems/RenderFrameContext.h"

namespace Orvek::Effects {
class EffectRenderer;
class FluidRenderer;
class GrassRenderer;
class ParticleRenderer;
class ShrubRenderer;
class TreeRenderer;
class VegetationRenderer;
class WeatherRenderer;
} // namespace Orvek::Effects
namespace Orvek::Simulation {
class FluidSystem;
class WeatherSystem;
} // namespace Orvek::Simulation

namespace Orvek::ECS {

struct ScenePassSetup;

/// The effects drawn after the sprites of every view: grass, shrub and tree volumes, the CPU particles and the fluid
/// volumes, then (in the main view only) the weather. A renderer that cannot start is left out for the run; the
/// others still draw.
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
    bool IsEmpty() const { return !m_Particles && !m_Grass && !m_Shrubs && !m_Trees && !m_Weather && !m_Fluid; }

    /// The fluid simulation the fluid renderer draws (not owned); null draws no fluid.
    void SetFluidSource(const Simulation::FluidSystem* fluids);
    /// The weather whose particles the main view draws, as rain or snow (not owned); null draws no weather.
    void SetWeatherSource(const Simulation::WeatherSystem* weather, bool rain);

    /// Once per frame, before its first view.
    void BeginFrame(uint32_t frameIndex);
    /// Records the effects into the view; returns the draws recorded.
    uint32_t Record(const RenderFrameContext& view);

    const Effects::ParticleRenderer* GetParticleRenderer() const { return m_Particles.get(); }
    const Effects::GrassRenderer* GetGrassRenderer() const { return m_Grass.get(); }
    const Effects::ShrubRenderer* GetShrubRenderer() const { return m_Shrubs.get(); }
    const Effects::TreeRenderer* GetTreeRenderer() const { return m_Trees.get(); }
    const Effects::WeatherRenderer* GetWeatherRenderer() const { return m_Weather.get(); }
    const Effects::FluidRenderer* GetFluidRenderer() const { return m_Fluid.get(); }

private:
    VkDescriptorSetLayout m_SetLayout = VK_NULL_HANDLE;
    /// The renderers in drawing order; null entries were left out.
    std::vector<Effects::EffectRenderer*> Renderers() const;

    std::unique_ptr<Effects::GrassRenderer> m_Grass;
    std::unique_ptr<Effects::ShrubRenderer> m_Shrubs;
    std::unique_ptr<Effects::TreeRenderer> m_Trees;
    std::unique_ptr<Effects::ParticleRenderer> m_Particles;
    std::unique_ptr<Effects::FluidRenderer> m_Fluid;
    std::unique_ptr<Effects::WeatherRenderer> m_Weather;
    const Simulation::WeatherSystem* m_WeatherSource = nullptr;
    bool m_Rain = false;
};

} // namespace Orvek::ECS
