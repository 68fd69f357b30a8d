#include <cstdint>

#include "ECS/World.h"
#include "GamePlayer.h"
#include "Physics/IPhysicsBackend.h"
#include "Physics/PhysicsBackendFactory.h"

void GamePlayer::CreatePhysicsBackends()
{
    const auto backend = static_cast<uint8_t>(manifest.EffectivePhysicsBackend());
    const auto mode = static_cast<uint8_t>(manifest.EffectiveProjectMode());
    // The new back-end is built before the old one goes, so a restart never tears Jolt's set-up down and up again.
    std::unique_ptr<Orvek::Physics::IPhysicsBackend> next = Orvek::Physics::CreatePhysicsBackend(backend, mode);
    physics3D = std::move(next);
    if (physics3D) {
        physics3D->SetWorld(world.get());
    }
    // The 2D back-end is created and given the world here once it exists.
}

void GamePlayer::RestartLevel()
{
    CreatePhysicsBackends();
    // The controllers, record-and-rewind, visual scripts and script bindings get the new back-ends here, and
    // the 2D collision rules are installed again, as those services arrive.
    if (!manifest.startScene.empty()) {
        LoadSceneFromPack(manifest.startScene);
    }
}
