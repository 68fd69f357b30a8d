/*
 * Owns the six effect renderers and takes them through start-up, per-frame recording, shader
 * reload and shutdown. A null pointer stands for a renderer that did not start, so the others
 * carry on without it. Initialize has to come before InitializeOffscreen, because it makes the
 * renderers and stores the set layout that render-target pipelines and reloads are built with. In
 * a frame, BeginFrame comes first, then Record for each view. The fluid and weather sources are
 * held by the pass itself and so outlive a rebuild of the renderers.
 */
#include "ECS/Systems/Passes/EffectsPass.h"

#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/ShaderHotReload.h"
#include "Effects/FluidRenderer.h"
#include "Effects/ParticleRenderer.h"
#include "Effects/VegetationRenderers.h"
#include "Effects/WeatherRenderer.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

namespace {

// A renderer that fails to initialise is destroyed on return, so the caller holds either a started
// one or null.
template <typename T>
std::unique_ptr<T> StartRenderer(const Effects::EffectSetup& setup)
{
    auto renderer = std::make_unique<T>();
    if (!renderer->Initialize(setup)) {
        return nullptr; // the renderer logged why
    }
    return renderer;
}

} // namespace

// Defined here, where the renderer types are complete: the header only declares them, and
// unique_ptr needs the full type to destroy what it holds.
EffectsPass::EffectsPass() = default;

EffectsPass::~EffectsPass() { Shutdown(); }

void EffectsPass::Initialize(const ScenePassSetup& setup)
{
    // One live renderer is enough to make a repeated call do nothing, so a renderer that failed is
    // not tried again until Shutdown has emptied the pass.
    if (!IsEmpty() || setup.context == nullptr || setup.renderer == nullptr || setup.mainPipeline == nullptr) {
        return;
    }
    m_SetLayout = setup.mainPipeline->GetDescriptorSetLayout();
    Effects::EffectSetup effect;
    effect.renderer = const_cast<Renderer::VulkanRenderer*>(setup.renderer);
    effect.setLayout = m_SetLayout;
    effect.shaders = setup.shaders;
    m_Weather = StartRenderer<Effects::WeatherRenderer>(effect);
    if (!m_Weather) {
        ORVEK_LOG_WARN(RENDER, "WeatherRenderer initialization failed, 3D particles disabled");
    }
    m_Particles = StartRenderer<Effects::ParticleRenderer>(effect);
    if (!m_Particles) {
        ORVEK_LOG_WARN(RENDER, "ParticleRenderer initialization failed, emitter particles disabled");
    }
    m_Fluid = StartRenderer<Effects::FluidRenderer>(effect);
    if (!m_Fluid) {
        ORVEK_LOG_WARN(RENDER, "FluidRenderer initialization failed, fluid rendering disabled");
    }
    m_Grass = StartRenderer<Effects::GrassRenderer>(effect);
    if (!m_Grass) {
        ORVEK_LOG_WARN(RENDER, "GrassRenderer initialization failed, grass disabled");
    }
    m_Shrubs = StartRenderer<Effects::ShrubRenderer>(effect);
    if (!m_Shrubs) {
        ORVEK_LOG_WARN(RENDER, "ShrubRenderer initialization failed, shrubs disabled");
    }
    m_Trees = StartRenderer<Effects::TreeRenderer>(effect);
    if (!m_Trees) {
        ORVEK_LOG_WARN(RENDER, "TreeRenderer initialization failed, trees disabled");
    }
    // Hands a source set earlier, or kept across a rebuild, to the new fluid renderer. Weather
    // needs no such step, as its source is passed with each draw.
    SetFluidSource(m_FluidSource);
}

// Expects ReleasePipelines to have run. With renderers still alive Initialize returns early, and
// the render-target pipelines would be rebuilt with the old set layout.
void EffectsPass::RebuildPipelines(const ScenePassSetup& setup)
{
    Initialize(setup);
    InitializeOffscreen(setup);
}

void EffectsPass::SetFluidSource(const Simulation::FluidSystem* fluids)
{
    // Kept even without a fluid renderer, so that Initialize can pass it on later.
    m_FluidSource = fluids;
    if (m_Fluid) {
        m_Fluid->SetParticleSource(fluids);
    }
}

void EffectsPass::SetWeatherSource(const Simulation::WeatherSystem* weather, bool rain)
{
    m_WeatherSource = weather;
    m_Rain = rain;
}

// The pointers are borrowed and hold only until Shutdown, so the list is built anew for each use.
std::vector<Effects::EffectRenderer*> EffectsPass::Renderers() const
{
    std::vector<Effects::EffectRenderer*> renderers;
    for (Effects::EffectRenderer* renderer :
         {static_cast<Effects::EffectRenderer*>(m_Grass.get()), static_cast<Effects::EffectRenderer*>(m_Shrubs.get()),
          static_cast<Effects::EffectRenderer*>(m_Trees.get()),
          static_cast<Effects::EffectRenderer*>(m_Particles.get()),
          static_cast<Effects::EffectRenderer*>(m_Fluid.get()),
          static_cast<Effects::EffectRenderer*>(m_Weather.get())}) {
        if (renderer != nullptr) {
            renderers.push_back(renderer);
        }
    }
    return renderers;
}

void EffectsPass::InitializeOffscreen(const ScenePassSetup& setup)
{
    for (Effects::EffectRenderer* renderer : Renderers()) {
        renderer->RecreateForRenderPass(setup.offscreenRenderPass, m_SetLayout, 1);
    }
}

// Each name has to start with a stem that Family knows, or its reload does nothing. The weather
// renderer has no entry of its own and reloads with the particle sources.
std::vector<const char*> EffectsPass::ShaderSources() const
{
    return {"grass.vert", "grass.frag",    "shrub.vert",    "shrub.frag", "tree.vert",
            "tree.frag",  "particle.vert", "particle.frag", "fluid.vert", "fluid.frag"};
}

std::vector<Effects::EffectRenderer*> EffectsPass::Family(const std::string& source, const char*& outMessage) const
{
    // True when source begins with stem. The dot in the stem lets "grass.vert" and "grass.frag"
    // match, but not a longer name such as "grassland.vert".
    const auto named = [&source](const char* stem) { return source.rfind(stem, 0) == 0; };
    if (named("grass.")) {
        outMessage = "Shader hot-reload: grass shaders reloaded";
        return {m_Grass.get()};
    }
    if (named("shrub.")) {
        outMessage = "Shader hot-reload: shrub shaders reloaded";
        return {m_Shrubs.get()};
    }
    if (named("tree.")) {
        outMessage = "Shader hot-reload: tree shaders reloaded";
        return {m_Trees.get()};
    }
    // The particle-type renderers reload together, whichever of their sources changed.
    if (named("particle.") || named("fluid.")) {
        outMessage = "Shader hot-reload: particle/weather/fluid shaders reloaded";
        return {m_Particles.get(), m_Weather.get(), m_Fluid.get()};
    }
    // The null message, not the empty list, is what tells the caller that the source belongs to no
    // family.
    outMessage = nullptr;
    return {};
}

PendingRecreation EffectsPass::ReloadShaderSource(const ShaderHotReload& sources, const char* source)
{
    const char* message = nullptr;
    const std::vector<Effects::EffectRenderer*> family = Family(source, message);
    if (sources.GetDirectory().empty() || message == nullptr) {
        return PendingRecreation::None;
    }
    // Every renderer of the family tries, even after another one failed.
    bool reloaded = false;
    for (Effects::EffectRenderer* renderer : family) {
        // One success is enough for the log line, so the line does not mean that the whole family
        // reloaded.
        if (renderer != nullptr && renderer->ReloadShaders(sources.GetDirectory(), m_SetLayout)) {
            reloaded = true;
        }
    }
    if (reloaded) {
        ORVEK_LOG_INFO(RENDER, "%s", message);
    }
    return PendingRecreation::None;
}

PendingRecreation EffectsPass::ReloadShaders(const ShaderHotReload& sources)
{
    // One source per family is enough, since Family returns all of its renderers; naming the
    // fragment shaders too would rebuild each pipeline twice.
    for (const char* source : {"grass.vert", "shrub.vert", "tree.vert", "particle.vert"}) {
        ReloadShaderSource(sources, source);
    }
    return PendingRecreation::None;
}

bool EffectsPass::ReloadShaders(const std::string& directory)
{
    // Each renderer keeps its running pipeline when a source is missing or does not compile.
    bool all = !IsEmpty();
    for (Effects::EffectRenderer* renderer : Renderers()) {
        // The reload stands before the && so that it still runs once all is false. Renderers left
        // out at start-up do not count against the result, but a pass with none returns false.
        all = renderer->ReloadShaders(directory, m_SetLayout) && all;
    }
    return all;
}

// Keeps the set layout and both sources, which lets a later Initialize carry on with the same
// fluid and weather. A second call finds no renderers and does nothing.
void EffectsPass::Shutdown()
{
    for (Effects::EffectRenderer* renderer : Renderers()) {
        renderer->Shutdown();
    }
    m_Weather.reset();
    m_Fluid.reset();
    m_Particles.reset();
    m_Trees.reset();
    m_Shrubs.reset();
    m_Grass.reset();
}

void EffectsPass::BeginFrame(uint32_t frameIndex)
{
    if (m_Particles) {
        m_Particles->BeginFrame(frameIndex);
    }
    if (m_Fluid) {
        m_Fluid->BeginFrame(frameIndex);
    }
    if (m_Weather) {
        m_Weather->BeginFrame(frameIndex);
    }
}

uint32_t EffectsPass::Record(const RenderFrameContext& view)
{
    if (view.scene == nullptr || view.scene->gather == nullptr || view.commandBuffer == VK_NULL_HANDLE) {
        return 0;
    }
    const Effects::EffectSources& sources = view.scene->gather->EffectSources();
    Effects::EffectView effect;
    effect.commandBuffer = view.commandBuffer;
    effect.viewSet = view.ActiveSet();
    effect.frameIndex = view.frameIndex;
    effect.viewport = view.viewport;
    effect.width = view.scissor.extent.width;
    effect.height = view.scissor.extent.height;
    // Chosen by target, while the weather test below uses offscreen: a split-screen view without a
    // target draws as Main yet gets no weather.
    effect.pass = view.target ? Effects::EffectPass::Offscreen : Effects::EffectPass::Main;
    uint32_t draws = 0;
    // The same order as Renderers(), written out because the weather's Render takes other
    // arguments than the rest.
    for (Effects::VegetationRenderer* plants : {static_cast<Effects::VegetationRenderer*>(m_Grass.get()),
                                                static_cast<Effects::VegetationRenderer*>(m_Shrubs.get()),
                                                static_cast<Effects::VegetationRenderer*>(m_Trees.get())}) {
        if (plants != nullptr) {
            draws += plants->Render(effect, sources);
        }
    }
    if (m_Particles) {
        draws += m_Particles->Render(effect, sources);
    }
    if (m_Fluid) {
        draws += m_Fluid->Render(effect, sources);
    }
    // Weather falls around the main camera: split-screen views and targets leave it out.
    if (m_Weather && !view.offscreen) {
        draws += m_Weather->Render(effect, m_WeatherSource, m_Rain);
    }
    return draws;
}

// Adapts the pass interface to the view overload; without a view or any renderer the counts stay
// as constructed.
PassCounts EffectsPass::Record(const ScenePassFrame& frame)
{
    PassCounts counts;
    if (frame.view != nullptr && !IsEmpty()) {
        counts.drawCalls = Record(*frame.view);
    }
    return counts;
}

} // namespace Orvek::ECS
