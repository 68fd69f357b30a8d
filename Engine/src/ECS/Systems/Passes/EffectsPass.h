#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ECS/Systems/Passes/ScenePass.h"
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
class EffectsPass : public IScenePass {
public:
    EffectsPass();
    ~EffectsPass() override;
    EffectsPass(const EffectsPass&) = delete;
    EffectsPass& operator=(const EffectsPass&) = delete;

    /// Builds the renderers; those that cannot start are dropped (logged).
    void Initialize(const ScenePassSetup& setup) override;
    ScenePassStage Stage() const override { return ScenePassStage::Main; }
    /// Grass, particles and fluids of the view; none without their renderers.
    PassCounts Record(const ScenePassFrame& frame) override;
    /// Builds the render targets' pipelines on setup.offscreenRenderPass (drops them for none).
    void InitializeOffscreen(const ScenePassSetup& setup) override;
    /// The renderers go with the set layout they are built on, and are made again.
    void ReleasePipelines() override { Shutdown(); }
    void RebuildPipelines(const ScenePassSetup& setup) override;
    /// Rebuilds the pipelines of the renderers made from the changed GLSL at once (grass, shrubs, trees, or the
    /// particle, weather and fluid renderers together); each keeps its old one on any failure.
    std::vector<const char*> ShaderSources() const override;
    PendingRecreation ReloadShaderSource(const ShaderHotReload& sources, const char* source) override;
    /// Every family, as if each had changed.
    PendingRecreation ReloadShaders(const ShaderHotReload& sources) override;
    /// Rebuilds the renderers' pipelines from directory's GLSL; true when every renderer reloaded.
    bool ReloadShaders(const std::string& directory);
    void Shutdown() override;
    bool IsEmpty() const { return !m_Particles && !m_Grass && !m_Shrubs && !m_Trees && !m_Weather && !m_Fluid; }

    /// The fluid simulation the fluid renderer draws (not owned); null draws no fluid.
    void SetFluidSource(const Simulation::FluidSystem* fluids);
    /// The weather whose particles the main view draws, as rain or snow (not owned); null draws no weather.
    void SetWeatherSource(const Simulation::WeatherSystem* weather, bool rain);

    /// Once per frame, before its first view.
    void BeginFrame(uint32_t frameIndex) override;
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
    /// The renderers made from source, in reload order, with the line a reload logs; none for another file.
    std::vector<Effects::EffectRenderer*> Family(const std::string& source, const char*& outMessage) const;

    std::unique_ptr<Effects::GrassRenderer> m_Grass;
    std::unique_ptr<Effects::ShrubRenderer> m_Shrubs;
    std::unique_ptr<Effects::TreeRenderer> m_Trees;
    std::unique_ptr<Effects::ParticleRenderer> m_Particles;
    std::unique_ptr<Effects::FluidRenderer> m_Fluid;
    std::unique_ptr<Effects::WeatherRenderer> m_Weather;
    const Simulation::FluidSystem* m_FluidSource = nullptr;
    const Simulation::WeatherSystem* m_WeatherSource = nullptr;
    bool m_Rain = false;
};

} // namespace Orvek::ECS
