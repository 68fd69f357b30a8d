#include "ECS/World.h"
#include "GamePlayer.h"
#include "Logging/Logger.h"
#include "Physics/IPhysicsBackend.h"
#include "Renderer/FreeFlyCamera.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

void GamePlayer::Shutdown()
{
    ORVEK_LOG_INFO(PLAYER, "Player shutting down...");
    WithdrawCrashInfo();
    // Gameplay, simulation, audio, streaming and post-processing stop here; the script-binding contexts are
    // cleared, the scripts and the script engine shut down, the save system's meta values written and the
    // GUI layer and the render system shut down, in that order, as those services arrive.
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
