#include "GamePlayer.h"

#include "ECS/World.h"
#include "Physics/IPhysicsBackend.h"
#include "Renderer/FreeFlyCamera.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

GamePlayer::GamePlayer() = default;

// Members go in reverse declaration order; after an orderly shutdown the renderer, cameras and world are gone.
GamePlayer::~GamePlayer() = default;

void GamePlayer::ReleaseWindowUsers()
{
    // An exception ended the loop: the renderer holds the window's surface, so it goes before the window.
    freeFlyCamera.reset();
    camera.reset();
    physics3D.reset();
    world.reset();
    if (renderer) {
        renderer->Shutdown();
        renderer.reset();
    }
}

void GamePlayer::ApplyAccessibilityOnTop()
{
    // Brightness adds and contrast multiplies, so the choices go onto a fresh copy of the scene's settings
    // each time; applied to the live block they would compound with every reload or volume change.
    effectivePostProcess = scenePostProcess;
    accessibility.ApplyToPostProcessing(effectivePostProcess);
}
