#include "ECS/Systems/RenderSystem.h"
#include "ECS/World.h"
#include "GamePlayer.h"
#include "Logging/Logger.h"
#include "Physics/IPhysicsBackend.h"
#include "Renderer/FreeFlyCamera.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Scripting/ScriptBindings.h"

void GamePlayer::Shutdown()
{
    ORVEK_LOG_INFO(PLAYER, "Player shutting down...");
    WithdrawCrashInfo();
    // Gameplay, simulation, audio, streaming and post-processing stop here as those services arrive.
    Orvek::Scripting::SetWorldContext(nullptr);
    Orvek::Scripting::SetCoroutineContext(nullptr);
    Orvek::Scripting::SetEventBusContext(nullptr);
    Orvek::Scripting::SetScriptEngineContext(nullptr);
    // The scripts' objects go while their engine still lives; the World's components then hold none.
    scriptSystem.ShutdownAllScripts();
    scriptSystem.SetEnabled(false);
    coroutines.Clear();
    eventBus.Clear();
    scriptEngine.Shutdown();
    // The save system's meta values are written and the GUI layer shuts down here as those arrive.
    if (renderSystem) {
        renderSystem->Shutdown();
        renderSystem = nullptr;
    }
    // The back-ends outlive the world until the destructor; they must not keep its address.
    if (physics3D) {
        physics3D->SetWorld(nullptr);
    }
    world.reset();
    freeFlyCamera.reset();
    camera.reset();
    if (renderer) {
        renderer->Shutdown();
        renderer.reset();
    }
    assetReader.Close();
}
