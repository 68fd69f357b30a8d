#include "PostProcessService.h"

#include "Accessibility/AccessibilitySettings.h"
#include "AccessibilityService.h"
#include "CameraService.h"
#include "ECS/CameraQueries.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Math/Matrix4.h"
#include "PostProcessFrameInputs.h"
#include "PostProcessVolumes.h"
#include "Renderer/PostProcessing/PostProcessing.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "RendererService.h"
#include "Scripting/ScriptBindingsRender.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

PostProcessService::PostProcessService(PlayerServices& services)
    : m_AccessibilityService(services.Get<AccessibilityService>()), m_RendererService(services.Get<RendererService>()),
      m_WorldService(services.Get<WorldService>()), m_CameraService(services.Get<CameraService>()),
      m_Scene(std::make_unique<Orvek::ECS::PostProcessSettings>()),
      m_Effective(std::make_unique<Orvek::ECS::PostProcessSettings>()),
      m_Inputs(std::make_unique<PostProcessFrameInputs>())
{
}

PostProcessService::~PostProcessService() = default;

void PostProcessService::ApplyAccessibilityOnTop()
{
    // Brightness adds and contrast multiplies, so the choices go onto a fresh copy of the scene's settings
    // each time; applied to the live block they would compound with every reload or volume change.
    *m_Effective = *m_Scene;
    const Orvek::Accessibility::AccessibilitySettings& accessibility = m_AccessibilityService.Settings();
    accessibility.ApplyToPostProcessing(*m_Effective);
    if (m_GraphColorblind && m_GraphColorblind->over != accessibility.colorblindMode) {
        m_GraphColorblind.reset(); // the player's own choice changed since: it is the later one
    }
    if (m_GraphColorblind) {
        m_Effective->colorblindMode = m_GraphColorblind->mode;
    }
    if (m_Stage) {
        Orvek::ECS::PostProcessSettings& block = m_Stage->Settings();
        // The screen size is the stage's own, not a scene's.
        const uint32_t width = block.screenWidth;
        const uint32_t height = block.screenHeight;
        block = *m_Effective;
        block.screenWidth = width;
        block.screenHeight = height;
        m_Inputs->WriteTo(block);
    }
}

void PostProcessService::SetMenuChoices(bool bloom, bool fxaa)
{
    // Into the scene's block, as any other write: volumes blend over them, and a later scene load sets them again.
    m_Scene->bloomEnabled = bloom ? 1u : 0u;
    m_Scene->fxaaEnabled = fxaa ? 1u : 0u;
    ApplyAccessibilityOnTop();
}

void PostProcessService::ChooseColorblindMode(uint32_t mode)
{
    m_GraphColorblind = GraphColorblind{mode, m_AccessibilityService.Settings().colorblindMode};
    ApplyAccessibilityOnTop();
}

void PostProcessService::StartStage()
{
    Orvek::Renderer::VulkanRenderer* renderer = m_RendererService.Renderer();
    if (renderer == nullptr || !renderer->context) {
        return;
    }
    auto stage = std::make_shared<Orvek::Renderer::PostProcessing>();
    if (!stage->Initialize(renderer->context.get(), renderer->renderPass, renderer->GetSwapchainWidth(),
                           renderer->GetSwapchainHeight(), renderer)) {
        ORVEK_LOG_WARN(PLAYER, "PostProcessing init failed");
        return;
    }
    m_Stage = std::move(stage);
    // The renderer keeps its listeners as long as it lives, which may be longer than the stage.
    renderer->AddRenderPassChangedCallback(
        [weak = std::weak_ptr<Orvek::Renderer::PostProcessing>(m_Stage)](VkRenderPass renderPass, int32_t) {
            if (const auto stage = weak.lock()) {
                stage->OnRenderPassChanged(renderPass);
            }
        });
    ApplyAccessibilityOnTop();
}

void PostProcessService::UpdateInputsAndVolumes(float dt)
{
    if (!m_Stage) {
        return;
    }
    Orvek::ECS::World* world = m_WorldService.World();
    if (world != nullptr) {
        const Orvek::ECS::Entity active = Orvek::ECS::FindActiveCameraEntity(*world);
        const auto* cameraComponent =
            active != Orvek::ECS::kNullEntity ? world->GetComponent<Orvek::ECS::CameraComponent>(active) : nullptr;
        if (cameraComponent != nullptr && !cameraComponent->enablePostProcessing) {
            return;
        }
    }
    if (const Orvek::Renderer::VulkanRenderer* renderer = m_RendererService.Renderer()) {
        m_Stage->Resize(renderer->GetSwapchainWidth(), renderer->GetSwapchainHeight());
    }
    m_Inputs->time += dt;
    Orvek::Renderer::RenderCamera* camera = m_CameraService.Camera();
    if (camera != nullptr) {
        m_Inputs->nearPlane = camera->GetNearPlane();
        m_Inputs->farPlane = camera->GetFarPlane();
    }
    if (camera != nullptr && world != nullptr) {
        const Orvek::Math::Matrix4 viewProjection = camera->GetProjectionMatrix() * camera->GetViewMatrix();
        const Orvek::Math::Matrix4 inverse = viewProjection.Inverse();
        for (int c = 0; c < 4; ++c) {
            m_Inputs->invViewProj[c] = inverse.GetColumn(c);
        }
        m_Inputs->sunDirection = FindSunDirection(*world);
        m_Inputs->sunScreen = SunScreenPosition(viewProjection, camera->GetPosition(), m_Inputs->sunDirection);
        // Volumes blend into the scene's settings, so the accessibility choices still go on top of them.
        EvaluatePostProcessVolumes(*world, camera->GetPosition(), *m_Scene);
    }
    ApplyAccessibilityOnTop();
}

void PostProcessService::StopStage()
{
    if (m_Stage) {
        m_Stage->Shutdown();
        m_Stage.reset();
    }
}

void PostProcessService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    if (m_Stage) {
        services.postProcess = this;
    }
}
