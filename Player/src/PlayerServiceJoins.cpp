/*
 * Fetches services that already exist and passes the World of one to another. FollowActiveCamera
 * dereferences that World without a null test, so it may run only between the World's creation and
 * its destruction.
 */
#include "PlayerServiceJoins.h"

#include "CameraService.h"
#include "Gameplay/CinematicCameraSystem.h"
#include "GameplayService.h"
#include "ScriptService.h"
#include "WorldService.h"

namespace PlayerShell {

void StartScriptEngine(PlayerServices& services)
{
    services.Get<ScriptService>().Start(services.Get<WorldService>().World());
}

void FollowActiveCamera(PlayerServices& services)
{
    Orvek::ECS::World& world = *services.Get<WorldService>().World();
    const bool cinematic = services.Get<GameplayService>().Cinematics().IsPlaying(&world);
    services.Get<CameraService>().FollowActiveCamera(world, cinematic);
}

} // namespace PlayerShell
