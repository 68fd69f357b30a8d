#include "ECS/Systems/Passes/EffectsPass.h"

#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "Effects/GrassRenderer.h"
#include "Effects/ParticleRenderer.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

namespace {

template <typename T>
std::unique_ptr<T> Start(const Effects::EffectSetup& setup)
{
    auto renderer = std::make_unique<T>();
    if (!renderer->Initialize(setup)) {
        return nullptr; // the renderer logged why
    }
    return renderer;
}

} // namespace

EffectsPass::EffectsPass() = default;

EffectsPass::~EffectsPass() { Shutdown(); }

void EffectsPass::Initialize(const ScenePassSetup& setup, const std::string& shaderDirectory)
{
    if (!IsEmpty() || setup.context == nullptr || setup.renderer == nullptr || setup.mainPipeline == nullptr) {
        return;
    }
    m_SetLayout = setup.mainPipeline->GetDescriptorSetLayout();
    Effects::EffectSetup effect;
    effect.renderer = const_cast<Renderer::VulkanRenderer*>(setup.renderer);
    effect.setLayout = m_SetLayout;
    effect.shaderDirectory = shaderDirectory;
    m_Grass = Start<Effects::GrassRenderer>(effect);
    if (!m_Grass) {
        ORVEK_LOG_WARN(RENDER, "GrassRenderer initialization failed, grass disabled");
    }
    m_Particles = Start<Effects::ParticleRenderer>(effect);
}

void EffectsPass::InitializeOffscreen(const ScenePassSetup& setup)
{
    if (m_Grass) {
        m_Grass->RecreateForRenderPass(setup.offscreenRenderPass, m_SetLayout, 1);
    }
    if (m_Particles) {
        m_Particles->RecreateForRenderPass(setup.offscreenRenderPass, m_SetLayout, 1);
    }
}

bool EffectsPass::ReloadShaders(const std::string& directory)
{
    const bool grass = !m_Grass || m_Grass->ReloadShaders(directory, m_SetLayout);
    const bool particles = !m_Particles || m_Particles->ReloadShaders(directory, m_SetLayout);
    return !IsEmpty() && grass && particles;
}

void EffectsPass::Shutdown()
{
    if (m_Particles) {
        m_Particles->Shutdown();
    }
    if (m_Grass) {
        m_Grass->Shutdown();
    }
    m_Particles.reset();
    m_Grass.reset();
}

void EffectsPass::BeginFrame(uint32_t frameIndex)
{
    if (m_Particles) {
        m_Particles->BeginFrame(frameIndex);
    }
}

uint32_t EffectsPass::Record(const RenderFrameContext& view)
{
    if (view.scene == nullptr || view.scene->world == nullptr || view.commandBuffer == VK_NULL_HANDLE) {
        return 0;
    }
    Effects::EffectView effect;
    effect.commandBuffer = view.commandBuffer;
    effect.viewSet = view.ActiveSet();
    effect.frameIndex = view.frameIndex;
    effect.viewport = view.viewport;
    effect.width = view.scissor.extent.width;
    effect.height = view.scissor.extent.height;
    effect.pass = view.target ? Effects::EffectPass::Offscreen : Effects::EffectPass::Main;
    uint32_t draws = 0;
    if (m_Grass) {
        draws += m_Grass->Render(effect, view.scene->world);
    }
    if (m_Particles) {
        draws += m_Particles->Render(effect, view.scene->world);
    }
    return draws;
}

} // namespace Orvek::ECS
