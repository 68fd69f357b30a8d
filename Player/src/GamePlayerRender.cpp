/*
 * Draws one frame: begins it on the renderer, points the render camera at the active camera
 * entity, updates the World and ends the frame. The render system holds a pointer to the same
 * camera, so the pose must be set before the World's update.
 */
#include "ECS/CameraQueries.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "GamePlayer.h"
#include "Logging/Logger.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"
#include "SplitScreenViewports.h"

void GamePlayer::UpdateCamera(uint32_t width, uint32_t height)
{
    // These values stand when there is no active camera entity or it has no CameraComponent.
    float fieldOfView = 45.0f;
    float nearPlane = 0.1f;
    float farPlane = 1000.0f;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Orvek::ECS::Entity active = Orvek::ECS::FindActiveCameraEntity(*world);
    if (active != 0) {
        if (const auto* component = world->GetComponent<Orvek::ECS::CameraComponent>(active)) {
            fieldOfView = component->fieldOfView;
            nearPlane = component->nearPlane;
            farPlane = component->farPlane;
        }
        // Zero or less means no override. It is looked at only with an active camera and wins over
        // the component's own value.
        if (fieldOfViewOverride > 0.0f) {
            fieldOfView = fieldOfViewOverride;
        }
        if (const auto* transform = world->GetComponent<Orvek::ECS::TransformComponent>(active)) {
            const Orvek::Math::Vector3 eye = transform->position;
            camera->SetPosition(eye);
            // The view looks down the entity's local -Z with +Y up: unrotated at (0, 2, 5), the
            // target is (0, 2, 4).
            camera->SetLookAt(eye, eye + transform->rotation.Rotate({0.0f, 0.0f, -1.0f}),
                              transform->rotation.Rotate({0.0f, 1.0f, 0.0f}));
        }
    }
    camera->SetPerspective(fieldOfView, aspect, nearPlane, farPlane);
}

void GamePlayer::Render()
{
    if (!initialized || !renderer) {
        return;
    }
    if (!renderer->BeginFrameVulkan()) {
        if (renderer->IsDeviceLost()) {
            ORVEK_LOG_FATAL(PLAYER, "GPU device lost — shutting down.");
            m_Running = false;
        }
        return; // a frame that cannot begin (swapchain rebuild) is skipped
    }
    const uint32_t width = renderer->swapchain ? renderer->swapchain->extent.width : 0;
    const uint32_t height = renderer->swapchain ? renderer->swapchain->extent.height : 0;
    // UpdateCamera divides by the height, so a frame without a size keeps the last camera.
    if (width != 0 && height != 0 && camera) {
        UpdateCamera(width, height);
    }
    if (renderSystem != nullptr) {
        renderSystem->offscreenViewports = CollectSplitScreenViewports(*world);
    }
    // No time passes in this call; physics and scripts are stepped in Update.
    world->Update(0.0f);
    // The GUI frame (menus, dialogue box, HUD, canvases, content warning or subtitles and overlays, console)
    // is recorded here once the GUI layer is part of the player.
    renderer->EndFrame();
}
