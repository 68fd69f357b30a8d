#include "PlayerServiceJoins.h"

#include "Accessibility/AccessibilitySettings.h"
#include "AccessibilityAidsService.h"
#include "AccessibilityService.h"
#include "AudioService.h"
#include "CameraService.h"
#include "Gameplay/CinematicCameraSystem.h"
#include "GameplayService.h"
#include "HudService.h"
#include "PostProcessService.h"
#include "SaveService.h"
#include "ScriptService.h"
#include "VisualScript/NodeServices.h"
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
    Orvek::VisualScript::NodeServices& nodes = Orvek::VisualScript::NodeServices::Get();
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
        AccessibilityService& accessibility = services.Get<AccessibilityService>();
        nodes.postProcess.sceneSettings = &postProcess.SceneSettings();
        nodes.postProcess.reapply = [&postProcess] { postProcess.ApplyAccessibilityOnTop(); };
        // In memory only, as the menus' choices: the settings file keeps what the player chose there.
        nodes.postProcess.setColorblindMode = [&postProcess, &accessibility](uint32_t mode) {
            accessibility.Settings().colorblindMode = mode;
            postProcess.ApplyAccessibilityOnTop();
        };
    }
}

} // namespace PlayerShell
