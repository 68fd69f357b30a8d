/*
 * Owns the render camera and the free-fly controller that moves it, and places the camera for each
 * frame. FollowActiveCamera gets the frame size from the renderer and leaves the placing to
 * PlaceCameraForFrame, a free function that works only on its arguments. CreateCamera has to run
 * before CreateFreeFlyCamera, and Destroy undoes both.
 */
#include "CameraService.h"

#include <cstdint>

#include "ECS/CameraQueries.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Renderer/FreeFlyCamera.h"
#include "Renderer/RenderCamera.h"
#include "RendererService.h"

CameraService::CameraService(PlayerServices& services)
    : m_RendererService(services.Get<RendererService>()), m_State(services.State())
{
}

CameraService::~CameraService() = default;

void CameraService::CreateCamera()
{
    m_Camera = std::make_unique<Orvek::Renderer::RenderCamera>();
    m_Camera->SetPerspective(45.0f, 1.7777778f, 0.1f, 1000.0f);
    m_Camera->SetPosition({0.0f, 2.5f, 7.0f});
}

void CameraService::CreateFreeFlyCamera()
{
    // The controller gets a plain pointer to the camera, so the camera must already exist and must
    // outlive it.
    m_FreeFlyCamera = std::make_unique<Orvek::Renderer::FreeFlyCamera>(m_Camera.get());
}

void CameraService::UpdateFreeFlyCamera(float dt)
{
    if (m_FreeFlyCamera && m_FreeFlyCamera->IsEnabled()) {
        m_FreeFlyCamera->Update(dt);
    }
}

void CameraService::FollowActiveCamera(Orvek::ECS::World& world, bool cinematicPlaying)
{
    uint32_t width = 0;
    uint32_t height = 0;
    m_RendererService.GetExtent(width, height);
    // A zero height would make the aspect division below invalid. A 1920 by 1080 frame gives about
    // 1.78.
    if (width == 0 || height == 0 || !m_Camera) {
        return;
    }
    PlaceCameraForFrame(world, *m_Camera, static_cast<float>(width) / static_cast<float>(height),
                        m_State.fieldOfViewOverride, cinematicPlaying);
}

void PlaceCameraForFrame(Orvek::ECS::World& world, Orvek::Renderer::RenderCamera& camera, float aspect,
                         float fieldOfViewOverride, bool cinematicPlaying)
{
    // A playing cinematic placed the camera this frame; only the frame's shape is taken from the swapchain.
    if (cinematicPlaying) {
        camera.SetPerspective(camera.GetFov(), aspect, camera.GetNearPlane(), camera.GetFarPlane());
        return;
    }
    // This lens applies when there is no active camera entity, or when that entity has no
    // CameraComponent.
    float fieldOfView = 45.0f;
    float nearPlane = 0.1f;
    float farPlane = 1000.0f;
    const Orvek::ECS::Entity active = Orvek::ECS::FindActiveCameraEntity(world);
    if (active != 0) {
        if (const auto* component = world.GetComponent<Orvek::ECS::CameraComponent>(active)) {
            fieldOfView = component->fieldOfView;
            nearPlane = component->nearPlane;
            farPlane = component->farPlane;
        }
        // Tested after the component is read, so the override wins: 60 replaces a component's 45,
        // while 0 leaves the 45. Without an active entity the override is not looked at.
        if (fieldOfViewOverride > 0.0f) {
            fieldOfView = fieldOfViewOverride;
        }
        // An active entity without a transform changes only the lens; the camera stays where it
        // was.
        if (const auto* transform = world.GetComponent<Orvek::ECS::TransformComponent>(active)) {
            const Orvek::Math::Vector3 eye = transform->position;
            camera.SetPosition(eye);
            // Forward is -Z and up is +Y in the entity's own space. With no rotation, an eye at
            // (0, 2, 5) looks at (0, 2, 4). Rotating the up vector as well carries the entity's
            // roll into the view.
            camera.SetLookAt(eye, eye + transform->rotation.Rotate({0.0f, 0.0f, -1.0f}),
                             transform->rotation.Rotate({0.0f, 1.0f, 0.0f}));
        }
    }
    camera.SetPerspective(fieldOfView, aspect, nearPlane, farPlane);
}

void CameraService::Destroy()
{
    // The controller points at the camera, so it goes first.
    m_FreeFlyCamera.reset();
    m_Camera.reset();
}
