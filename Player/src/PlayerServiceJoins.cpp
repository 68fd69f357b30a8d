#include "PlayerServiceJoins.h"

#include <utility>

#include "AccessibilityAidsService.h"
#include "AudioService.h"
#include "CameraService.h"
#include "Gameplay/CinematicCameraSystem.h"
#include "GameplayService.h"
#include "HudService.h"
#include "NetworkService.h"
#include "Physics2DService.h"
#include "Physics3DService.h"
#include "PostProcessService.h"
#include "SaveService.h"
#include "SceneService.h"
#include "ScriptService.h"
#include "VisualScript/NodeServices.h"
#include "VisualScriptService.h"
#include "WaterService.h"
#include "WeatherService.h"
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

void BindNodeServices(PlayerServices& services)
{
    Orvek::VisualScript::NodeServices nodes;
    nodes.physics = services.Get<Physics3DService>().Backend();
    nodes.physics2D = services.Get<Physics2DService>().Backend();
    nodes.scriptEngine = services.Get<ScriptService>().Engine();
    nodes.streaming = &services.Get<SceneService>().Streaming();
    nodes.network = &services.Get<NetworkService>().Network();
    // Scene loads go through the scripts' scene manager.
    AudioService& audio = services.Get<AudioService>();
    nodes.audio = &audio.Audio();
    nodes.audioGraph = audio.AudioGraph();
    // The HUD's switch is the gameplay switches' business.
    nodes.hud = &services.Get<HudService>().Widgets();
    AccessibilityAidsService& aids = services.Get<AccessibilityAidsService>();
    nodes.subtitles = &aids.Subtitles();
    nodes.announcer = &aids.Announcer();
    nodes.saves = &services.Get<SaveService>().System();
    nodes.pools = &services.Get<GameplayService>().Pools();
    nodes.weather = &services.Get<WeatherService>().Weather();
    nodes.water = &services.Get<WaterService>().Surface();
    PostProcessService& postProcess = services.Get<PostProcessService>();
    if (postProcess.Stage() != nullptr) {
        nodes.postProcess.sceneSettings = &postProcess.SceneSettings();
        nodes.postProcess.reapply = [&postProcess] { postProcess.ApplyAccessibilityOnTop(); };
        // The drawn block only: the accessibility settings are saved, and the file keeps what the player chose.
        nodes.postProcess.setColorblindMode = [&postProcess](uint32_t mode) {
            postProcess.SetGraphColorblindMode(mode);
        };
    }
    services.Get<VisualScriptService>().BindServices(std::move(nodes));
}

} // namespace PlayerShell
