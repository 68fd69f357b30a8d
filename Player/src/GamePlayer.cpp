#include "GamePlayer.h"

#include "ECS/World.h"
#include "Physics/IPhysicsBackend.h"
#include "Renderer/FreeFlyCamera.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Scripting/ScriptBindings.h"

GamePlayer::GamePlayer() = default;

// Members go in reverse declaration order; after an orderly shutdown the renderer, cameras and world are gone.
GamePlayer::~GamePlayer() = default;

void GamePlayer::ReleaseWindowUsers()
{
    // An exception ended the loop: the renderer holds the window's surface, so it goes before the window.
    // No script code runs any more; the World's script objects are released while their engine still lives.
    Orvek::Scripting::SetWorldContext(nullptr);
    Orvek::Scripting::SetCoroutineContext(nullptr);
    Orvek::Scripting::SetEventBusContext(nullptr);
    Orvek::Scripting::SetScriptEngineContext(nullptr);
    scriptSystem.SetEnabled(false);
    scriptSystem.SetWorld(nullptr);
    coroutines.Clear();
    eventBus.Clear();
    freeFlyCamera.reset();
    camera.reset();
    physics3D.reset();
    renderSystem = nullptr; // the World's destruction shuts it down while the renderer still lives
    world.reset();
    scriptEngine.Shutdown();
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
