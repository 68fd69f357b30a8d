#include "WorldService.h"

#include "Build/ContentSource.h"
#include "CameraService.h"
#include "ContentService.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SpriteAnimationStep.h"
#include "ECS/World.h"
#include "RenderScriptSettings.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "RendererService.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptBindingsRender.h"
#include "Scripting/ScriptServices.h"
#include "SplitScreenViewports.h"

WorldService::WorldService(PlayerServices& services)
    : m_RendererService(services.Get<RendererService>()), m_CameraService(services.Get<CameraService>()),
      m_ContentService(services.Get<ContentService>())
{
}

WorldService::~WorldService()
{
    if (m_ScriptSettings) {
        m_ScriptSettings.reset();
    }
}

void WorldService::CreateWorldAndRenderSystem()
{
    m_World = std::make_unique<Orvek::ECS::World>();
    m_RenderSystem = m_World->AddSystem<Orvek::ECS::RenderSystem>(m_World.get(), m_RendererService.Renderer());
    m_RenderSystem->SetCamera(m_CameraService.Camera());
    m_RenderSystem->SetSkipBatchingAndClusteredLights(true);
    m_RenderSystem->SetRayTracingEnabled(false);
    m_RenderSystem->SetContentReader(&m_ContentService.Source());
    m_RenderSystem->Initialize();
}

void WorldService::CollectViewports()
{
    if (m_RenderSystem != nullptr) {
        m_RenderSystem->SetSplitScreenViewports(CollectSplitScreenViewports(*m_World));
    }
}

void WorldService::StepSpriteAnimations(float dt)
{
    if (m_World) {
        Orvek::ECS::StepSpriteAnimations(*m_World, dt);
    }
}

void WorldService::AdvanceRenderTime(float dt)
{
    if (m_RenderSystem != nullptr) {
        m_RenderSystem->AdvanceTime(dt);
    }
}

// The time step reached every timed step in the update; a second one here would step them twice.
void WorldService::UpdateWorld() { m_World->Update(0.0f); }

void WorldService::ShutdownRenderSystem()
{
    if (m_RenderSystem != nullptr) {
        m_RenderSystem->Shutdown();
        m_RenderSystem = nullptr;
        m_ScriptSettings.reset();
    }
}

void WorldService::DestroyWorld()
{
    // Without a shutdown before (an exception ended the loop) the World's destruction shuts the render system
    // down while the renderer still lives.
    m_ScriptSettings.reset();
    m_RenderSystem = nullptr;
    m_World.reset();
}

void WorldService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.world = m_World.get();
    // The Render_* functions' settings, made once per render system.
    if (m_ScriptSettings == nullptr && m_RenderSystem != nullptr) {
        m_ScriptSettings = std::make_unique<RenderScriptSettings>(*m_RenderSystem);
    }
    services.render = m_ScriptSettings.get();
}
