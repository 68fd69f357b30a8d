/*
 * Connects the controller system to the World, render camera, input actions and physics back-ends
 * owned by other services, and forwards enabling and updates to it. Bind passes on the pointers
 * those services hold at that moment, so it has to run after they are set up, and BindPhysics
 * again whenever the back-ends change. The camera entity is chosen separately from the loaded
 * scene, and chosen anew when the World is replaced.
 */
#include "ControllerService.h"

#include "Accessibility/AccessibilitySettings.h"
#include "AccessibilityService.h"
#include "CameraService.h"
#include "ECS/CameraQueries.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/World.h"
#include "InputActionsService.h"
#include "Logging/Logger.h"
#include "Physics/ControllerSystem.h"
#include "Physics/IPhysicsBackend.h"
#include "Physics2DService.h"
#include "Physics3DService.h"
#include "Renderer/FreeFlyCamera.h"
#include "WorldService.h"

ControllerService::ControllerService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_CameraService(services.Get<CameraService>()),
      m_InputActionsService(services.Get<InputActionsService>()), m_Physics3DService(services.Get<Physics3DService>()),
      m_Physics2DService(services.Get<Physics2DService>()),
      m_AccessibilityService(services.Get<AccessibilityService>()),
      m_System(std::make_unique<Orvek::Physics::ControllerSystem>())
{
}

ControllerService::~ControllerService() = default;

void ControllerService::Bind()
{
    m_System->SetWorld(m_WorldService.World());
    m_System->SetRenderCamera(m_CameraService.Camera());
    m_System->SetInputActionMap(&m_InputActionsService.Actions());
    // Shared with the restart path, so that both hand over the 3D and the 2D back-end together.
    BindPhysics();
}

void ControllerService::BindPhysics()
{
    m_System->SetPhysics(m_Physics3DService.Backend(), m_Physics2DService.Backend());
}

void ControllerService::Enable() { m_System->SetEnabled(true); }

void ControllerService::Disable() { m_System->SetEnabled(false); }

void ControllerService::ApplyAccessibilitySettings()
{
    const Orvek::Accessibility::AccessibilitySettings& settings = m_AccessibilityService.Settings();
    // Starts from the defaults on each call, so an option not copied below goes back to its
    // default value.
    Orvek::Physics::ControllerMotionOptions options;
    options.reducedMotion = settings.reducedMotion;
    options.disableScreenShake = settings.disableScreenShake;
    options.disableFOVEffects = settings.disableFOVEffects;
    options.invertMouseY = settings.invertMouseY;
    m_System->SetMotionOptions(options);
}

void ControllerService::PickCameraEntity()
{
    Orvek::ECS::World* world = m_WorldService.World();
    if (world == nullptr) {
        return;
    }
    const std::vector<Orvek::ECS::Entity> cameras = Orvek::ECS::CollectActiveCamerasByPriority(*world);
    // With no active camera the system keeps the entity it had; a caller that must drop the old
    // one has to reset it first, as OnWorldReplaced does.
    if (!cameras.empty()) {
        m_System->SetCameraEntity(cameras.front());
    }
}

void ControllerService::DisableFreeFlyUnderGameController()
{
    using namespace Orvek::ECS;
    Orvek::Renderer::FreeFlyCamera* freeFly = m_CameraService.FreeFly();
    const World* world = m_WorldService.World();
    if (freeFly == nullptr || world == nullptr) {
        return;
    }
    // Only the presence of a component counts, not its settings: a single entity with one of these
    // seven types is enough. A new controller type has to be added to this list, or the free-fly
    // camera stays on in scenes that use it.
    const bool anyController = !world->GetEntitiesWith<FirstPersonController>().empty() ||
                               !world->GetEntitiesWith<ThirdPersonController>().empty() ||
                               !world->GetEntitiesWith<Platformer2DController>().empty() ||
                               !world->GetEntitiesWith<TopDown2DController>().empty() ||
                               !world->GetEntitiesWith<TopDown3DController>().empty() ||
                               !world->GetEntitiesWith<VehicleController>().empty() ||
                               !world->GetEntitiesWith<SurfaceAlignedController>().empty();
    if (anyController) {
        // This method only switches the camera off; a later scene without controllers does not
        // switch it on again here.
        freeFly->SetEnabled(false);
        ORVEK_LOG_INFO(PLAYER, "Game controller found — free-fly camera disabled");
    }
}

void ControllerService::Update(float dt) { m_System->Update(dt); }

void ControllerService::OnWorldReplaced()
{
    // The old scene's ids name entities of the new one: its characters would carry a new entity off to where an
    // old one stood, and its camera id would place the wrong entity (without a camera the render camera is driven).
    if (Orvek::Physics::IPhysicsBackend* physics = m_Physics3DService.Backend()) {
        physics->RemoveAllCharacterControllers();
    }
    // Reset before picking, because PickCameraEntity leaves the entity untouched when the new
    // scene has no active camera, and the old id would then stay in use.
    m_System->SetCameraEntity(Orvek::ECS::kNullEntity);
    PickCameraEntity();
}
