/*
 * Feeds the flower system what it needs from outside: the World, the picking camera and the
 * picture size. Update refreshes the size before the step, so the system works with the current
 * dimensions.
 */
#include "FlowerService.h"

#include <vector>

#include "ECS/CameraQueries.h"
#include "RendererService.h"
#include "Simulation/FlowerSystem.h"
#include "WorldService.h"

FlowerService::FlowerService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_RendererService(services.Get<RendererService>()),
      m_System(std::make_unique<Orvek::ECS::FlowerSystem>())
{
}

FlowerService::~FlowerService() = default;

void FlowerService::Bind() { m_System->SetWorld(m_WorldService.World()); }

void FlowerService::Enable() { m_System->SetEnabled(true); }

void FlowerService::Disable() { m_System->SetEnabled(false); }

void FlowerService::PickCameraEntity()
{
    Orvek::ECS::World* world = m_WorldService.World();
    // Without a World there is nothing to query, and the camera set earlier stays.
    if (world == nullptr) {
        return;
    }
    const std::vector<Orvek::ECS::Entity> cameras = Orvek::ECS::CollectActiveCamerasByPriority(*world);
    if (!cameras.empty()) {
        m_System->SetCameraEntity(cameras.front());
    }
}

void FlowerService::Update(float dt)
{
    // Without a renderer the size is left alone and the step still runs.
    if (m_RendererService.Renderer() != nullptr) {
        uint32_t width = 0;
        uint32_t height = 0;
        m_RendererService.GetExtent(width, height);
        m_System->SetViewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
        m_System->SetScreenSize(width, height);
    }
    m_System->Update(dt);
}

void FlowerService::OnWorldReplaced()
{
    m_System->OnWorldReplaced();
    // Comes after the reset, so nothing the reset does can undo the new pick.
    PickCameraEntity();
}
