#include "PlayerServiceTable.h"

#include <iterator>
#include <utility>

#include "AIControllerService.h"
#include "AccessibilityAidsService.h"
#include "AccessibilityService.h"
#include "AudioService.h"
#include "BehaviorTreeService.h"
#include "CameraService.h"
#include "ClimateService.h"
#include "ConsoleService.h"
#include "ContentService.h"
#include "ContentWarningService.h"
#include "ControllerService.h"
#include "CrashInfoService.h"
#include "CurlNoiseService.h"
#include "DestructionService.h"
#include "DialogueBox.h"
#include "DialogueService.h"
#include "FlowerService.h"
#include "FluidService.h"
#include "GameplayService.h"
#include "GuiLayerService.h"
#include "HudService.h"
#include "InputActionsService.h"
#include "MenuService.h"
#include "NetworkService.h"
#include "ParticleService.h"
#include "Physics2DService.h"
#include "Physics3DService.h"
#include "PlayerFoldersService.h"
#include "PlayerServiceJoins.h"
#include "PlayerShellSteps.h"
#include "PlayerStepCalls.h"
#include "PostProcessService.h"
#include "ProjectService.h"
#include "RendererService.h"
#include "RewindService.h"
#include "SaveService.h"
#include "SceneLoading.h"
#include "SceneService.h"
#include "ScriptService.h"
#include "Scripting/ScriptEngine.h"
#include "StateMachineService.h"
#include "TweenService.h"
#include "UICanvasService.h"
#include "VisualScriptService.h"
#include "WaterService.h"
#include "WeatherService.h"
#include "WorldService.h"

// The player, one list per phase, each in the order its steps run. A new subsystem brings
//  - a service class in a file of its own: derived from PlayerService, made on PlayerServices, owning its objects
//    and taking the services it uses when it is made (Get<T> in its constructor);
//  - one ownership row in kServices, below every service it uses (services are destroyed in reverse, so the place
//    also says what it outlives);
//  - a row in each phase it takes part in, at the place a "Later:" comment keeps for it, named as
//    tests/PlayerServices/PlayerServiceTableTests.cpp names that place (where the whole order is written down).
// A step is Call<&Service::Method> or Call<&FreeFunction>; CallOrEnd for one that may end its phase.

namespace {

using namespace PlayerShell;
constexpr PlayerStepRuns WhilePlaying = PlayerStepRuns::WhilePlaying;

// Created in this order, destroyed in reverse. Each service takes the services it uses when it is made, so a
// service stands below everything it uses. The content comes first: everything reads through it. The script host
// comes next so it outlives everything that holds script objects or contexts (the World's script components among
// them); the physics back-ends come after the World so the World outlives them.
constexpr PlayerServiceRow kServices[] = {
    {"content", Own<ContentService>},
    // Asked where the log goes before anything starts; the saves and the accessibility file are kept where it says.
    {"folders", Own<PlayerFoldersService>},
    {"scripts", Own<ScriptService>},
    {"renderer", Own<RendererService>},
    {"cameras", Own<CameraService>},
    {"world", Own<WorldService>},
    {"physics 3D", Own<Physics3DService>},
    {"physics 2D", Own<Physics2DService>},
    {"input actions", Own<InputActionsService>},
    {"content warning", Own<ContentWarningService>},
    {"accessibility", Own<AccessibilityService>},
    {"post-processing", Own<PostProcessService>},
    {"crash info", Own<CrashInfoService>},
    // The layer goes before the renderer it records into and the window it listens to.
    {"GUI layer", Own<GuiLayerService>},
    {"console", Own<ConsoleService>},
    {"controllers", Own<ControllerService>},
    {"flowers", Own<FlowerService>},
    {"tweens", Own<TweenService>},
    {"state machines", Own<StateMachineService>},
    {"behaviour trees", Own<BehaviorTreeService>},
    {"AI controllers", Own<AIControllerService>},
    {"record and rewind", Own<RewindService>},
    {"HUD", Own<HudService>},
    {"saves", Own<SaveService>},
    {"audio", Own<AudioService>},
    {"accessibility aids", Own<AccessibilityAidsService>},
    {"UI canvases", Own<UICanvasService>},
    {"menus", Own<MenuService>},
    // Streaming's readers use the content and the World, both of which outlive it.
    {"scene manager and streaming", Own<SceneService>},
    {"project", Own<ProjectService>},
    {"network", Own<NetworkService>},
    {"visual scripts", Own<VisualScriptService>},
    // The game events, quests, footsteps, pools and cinematic cameras, with the rules' pending destroys.
    {"gameplay", Own<GameplayService>},
    {"dialogue", Own<DialogueService>},
    {"weather", Own<WeatherService>},
    {"destruction", Own<DestructionService>},
    {"water", Own<WaterService>},
    {"particles", Own<ParticleService>},
    {"fluids", Own<FluidService>},
    {"curl noise", Own<CurlNoiseService>},
    // The seasons hand their weather to the weather service, made before them.
    {"wind, time of day and seasons", Own<ClimateService>},
};

// Only the content and the renderer can stop the start; a player that stops here stays unstarted.
constexpr PlayerStep kStart[] = {
    {"starting", Call<&LogStarting>},
    {"content source", CallOrEnd<&ContentService::Open>},
    {"renderer", CallOrEnd<&RendererService::Start>},
    {"resize callback", Call<&RendererService::InstallResizeCallback>},
    {"vsync", Call<&RendererService::ApplyVSync>},
    {"frame-rate cap", Call<&InstallFrameRateCap>},
    {"camera", Call<&CameraService::CreateCamera>},
    {"free-fly camera", Call<&CameraService::CreateFreeFlyCamera>},
    {"world and render system", Call<&WorldService::CreateWorldAndRenderSystem>},
    {"GUI layer", Call<&GuiLayerService::Start>},
    {"menus", Call<&MenuService::Configure>},
    {"script engine", Call<&StartScriptEngine>},
    {"physics 3D", Call<&Physics3DService::CreateBackend>},
    {"physics 2D", Call<&Physics2DService::CreateBackend>},
    {"controllers", Call<&ControllerService::Bind>},
    {"flowers", Call<&FlowerService::Bind>},
    {"tweens", Call<&TweenService::BindScriptEngine>},
    {"state machines", Call<&StateMachineService::BindScriptEngine>},
    {"visual scripts", Call<&VisualScriptService::BindWorld>},
    {"behaviour trees", Call<&BehaviorTreeService::BindWorld>},
    {"AI controllers", Call<&AIControllerService::BindWorld>},
    {"record and rewind", Call<&RewindService::BindWorld>},
    {"save meta", Call<&SaveService::LoadMeta>},
    {"audio", Call<&AudioService::Start>},
    {"weather", Call<&WeatherService::Start>},
    {"destruction", Call<&DestructionService::Start>},
    {"streaming", Call<&SceneService::BindStreaming>},
    {"scene manager", Call<&SceneService::BindSceneManager>},
    {"project file", Call<&ProjectService::ReadProjectFile>},
    {"schemas", Call<&ProjectService::RegisterSchemas>},
    {"network", Call<&NetworkService::BindWorld>},
    {"systems initialized", Call<&LogSystemsInitialized>},
    {"splash pending", Call<&MarkSplashPending>},
    {"crash info", Call<&CrashInfoService::Register>},
    {"initialized", Call<&MarkInitialized>},
};

constexpr PlayerStep kSplash[] = {
    {"splash cleared", Call<&ClearSplashPending>},
    {"start scene", Call<&LoadStartScene>},
    // The stage takes the scene's block from the post-processing service; what scripts reach of it needs the
    // stage, the MIDI functions the opened input.
    {"post-processing", Call<&PostProcessService::StartStage>},
    {"MIDI input", Call<&AudioService::StartMidi>},
    {"script services", Call<&BindScriptServices>},
    {"dialogue services", Call<&DialogueService::BindServices>},
    {"accessibility settings", Call<&AccessibilityService::LoadAccessibilitySettings>},
    // The record goes to each part that implements it, in this order.
    {"accessibility to the subtitles", Call<&AccessibilityAidsService::ApplySubtitleSettings>},
    {"accessibility to the controllers", Call<&ControllerService::ApplyAccessibilitySettings>},
    {"UI canvas hooks and options", Call<&UICanvasService::Connect>},
    {"accessibility to the aids", Call<&AccessibilityAidsService::ApplyAccessibilitySettings>},
    {"accessibility to the fonts", Call<&AccessibilityAidsService::ApplyFontSettings>},
    // The accessibility choices go on top of whatever the scene asked for, never the other way round.
    {"accessibility on post-processing", Call<&PostProcessService::ApplyAccessibilityOnTop>},
    {"accessibility to the render system", Call<&AccessibilityService::ApplyToRenderSystem>},
    {"fluid particles", Call<&FluidService::BindRenderSystem>},
    {"wind to the render system", Call<&ClimateService::BindRenderSystem>},
    {"curl noise", Call<&CurlNoiseService::BindWorld>},
    {"audio graph attach", Call<&AudioService::AttachAudioGraph>},
    {"gameplay switches", Call<&SwitchGameplayOn>},
    {"quest flows", Call<&GameplayService::ResetQuestFlows>},
    {"auto-play cinematics", Call<&GameplayService::PlayAutoPlayCinematics>},
    {"camera entity", Call<&PickCameraEntities>},
    {"free-fly camera off", Call<&ControllerService::DisableFreeFlyUnderGameController>},
    {"2D collision rules", Call<&GameplayService::Wire2DCollisionRules>},
    {"visual scripts and behaviour trees", Call<&StartVisualScriptsAndTrees>},
    {"auto-play tweens", Call<&TweenService::StartAutoPlayTweens>},
    {"scripts", Call<&ScriptService::InitializeScripts>},
    {"main menu", Call<&MenuService::ShowMainMenu>},
    {"splash ended", Call<&LogSplashEnded>},
};

// The first steps run every frame; from the first WhilePlaying step on, only while a game is played.
constexpr PlayerStep kUpdate[] = {
    {"fullscreen change", Call<&ApplyPendingFullscreen>},
    // A restart the menus or the console asked for during the last frame's GUI.
    {"level restart", Call<&RunPendingRestart>},
    {"console toggle", Call<&ConsoleService::HandleToggleKey>},
    {"splash", CallOrEnd<&EndSplashScreen>},
    {"audio", Call<&AudioService::Update>},
    {"audio graph", Call<&AudioService::UpdateAudioGraph>},
    {"MIDI", Call<&AudioService::UpdateMidi>},
    {"input actions", Call<&InputActionsService::Update>},
    {"escape", Call<&MenuService::HandleEscape>},
    // Before the gate: animators move also while a menu is open.
    {"animators", Call<&UpdateAnimators>},
    {"sprite animations", Call<&WorldService::StepSpriteAnimations>},
    {"render system time", Call<&WorldService::AdvanceRenderTime>},
    {"physics 3D", Call<&Physics3DService::Step>, WhilePlaying},
    {"physics 2D", Call<&Physics2DService::Step>, WhilePlaying},
    {"3D contacts", Call<&GameplayService::ProcessContacts3D>, WhilePlaying},
    {"controllers", Call<&ControllerService::Update>, WhilePlaying},
    {"flowers", Call<&FlowerService::Update>, WhilePlaying},
    {"free-fly camera", Call<&CameraService::UpdateFreeFlyCamera>, WhilePlaying},
    {"scripts", Call<&ScriptService::Update>, WhilePlaying},
    {"tweens", Call<&TweenService::Update>, WhilePlaying},
    {"state machines", Call<&StateMachineService::Update>, WhilePlaying},
    {"visual scripts", Call<&VisualScriptService::Update>, WhilePlaying},
    {"behaviour trees", Call<&BehaviorTreeService::Update>, WhilePlaying},
    {"AI controllers", Call<&AIControllerService::Update>, WhilePlaying},
    {"record and rewind", Call<&RewindService::Update>, WhilePlaying},
    {"dialogue", Call<&DialogueService::Update>, WhilePlaying},
    {"cinematic cameras", Call<&GameplayService::UpdateCinematicCameras>, WhilePlaying},
    {"quests", Call<&GameplayService::UpdateQuests>, WhilePlaying},
    {"quest flows", Call<&GameplayService::AdvanceQuestFlows>, WhilePlaying},
    {"footsteps", Call<&GameplayService::UpdateFootsteps>, WhilePlaying},
    {"pools", Call<&GameplayService::UpdatePools>, WhilePlaying},
    {"game events", Call<&GameplayService::FlushGameEvents>, WhilePlaying},
    {"wind", Call<&ClimateService::UpdateWind>, WhilePlaying},
    {"time of day", Call<&ClimateService::UpdateTimeOfDay>, WhilePlaying},
    {"seasons", Call<&ClimateService::UpdateSeasons>, WhilePlaying},
    // Around the render camera, as the streaming right after it.
    {"weather", Call<&WeatherService::Update>, WhilePlaying},
    {"streaming", Call<&SceneService::UpdateStreaming>, WhilePlaying},
    {"destruction", Call<&DestructionService::Update>, WhilePlaying},
    {"interactive water", Call<&WaterService::UpdateInteractiveWater>, WhilePlaying},
    {"interactive water meshes", Call<&WaterService::WriteInteractiveWaterMeshes>, WhilePlaying},
    {"3D water", Call<&WaterService::Animate3DWater>, WhilePlaying},
    {"fluids", Call<&FluidService::Update>, WhilePlaying},
    {"fluid late pass", Call<&FluidService::UpdateErosion>, WhilePlaying},
    {"curl noise", Call<&CurlNoiseService::Update>, WhilePlaying},
    {"particles", Call<&ParticleService::Update>, WhilePlaying},
    {"post-processing inputs", Call<&PostProcessService::UpdateInputsAndVolumes>, WhilePlaying},
    {"subtitles", Call<&AccessibilityAidsService::UpdateSubtitles>, WhilePlaying},
    {"alternative input", Call<&AccessibilityAidsService::UpdateAlternativeInput>, WhilePlaying},
    {"audio indicators", Call<&AccessibilityAidsService::UpdateAudioIndicators>, WhilePlaying},
    {"announcer", Call<&AccessibilityAidsService::UpdateAnnouncer>, WhilePlaying},
    {"network", Call<&NetworkService::Update>, WhilePlaying},
    {"auto-save", Call<&SaveService::Update>, WhilePlaying},
    {"game rules", Call<&GameplayService::ApplyGameRules>, WhilePlaying},
    {"game over", Call<&GameplayService::HandleGameOver>, WhilePlaying},
    {"pending destroys", Call<&GameplayService::FlushPendingDestroys>, WhilePlaying},
    {"resource regeneration", Call<&RegenerateResources>, WhilePlaying},
};

constexpr PlayerStep kRender[] = {
    {"begin frame", CallOrEnd<&RendererService::BeginFrame>},
    {"camera", Call<&FollowActiveCamera>},
    {"split-screen viewports", Call<&WorldService::CollectViewports>},
    {"world update", Call<&WorldService::UpdateWorld>},
    // The GUI frame, inside the main pass after the scene; later windows draw above earlier ones.
    {"GUI begin", Call<&GuiLayerService::BeginFrame>},
    {"menus", Call<&MenuService::Draw>},
    {"dialogue box", Call<static_cast<void (*)(PlayerServices&)>(&DrawDialogueBox)>},
    {"HUD widgets", Call<&HudService::Render>},
    {"UI canvases", Call<&UICanvasService::Render>},
    {"content warning or overlays", Call<&DrawContentWarningOrOverlays>},
    {"console", Call<&ConsoleService::Draw>},
    {"GUI end", Call<&GuiLayerService::EndFrame>},
    {"end frame", Call<&RendererService::EndFrame>},
};

// Not the start in reverse: the crash reporter lets go first, the scripts' services are withdrawn before the
// scripts stop, and the World goes before the cameras and the renderer it draws with.
constexpr PlayerStep kStop[] = {
    {"shutting down", Call<&LogShuttingDown>},
    {"crash info", Call<&CrashInfoService::Withdraw>},
    // Four empty callbacks: the rules wired to the 2D back-end go before anything they touch.
    {"2D collision rules", Call<&Physics2DService::DropCallbacks>},
    {"pools", Call<&GameplayService::ClearPools>},
    // The graphs' script services go before the scripts' shutdown event, so its flows take their null paths.
    {"visual-script services", Call<&VisualScriptService::ClearGraphScriptServices>},
    {"dialogue", Call<&DialogueService::Clear>},
    {"dialogue, visual scripts and behaviour trees", Call<&StopVisualScriptsAndTrees>},
    {"gameplay switches", Call<&SwitchGameplayOff>},
    {"audio graph, curl noise, destruction, weather and audio", Call<&StopWorldSimulationAndAudio>},
    {"streaming", Call<&SceneService::StopStreaming>},
    {"post-processing", Call<&PostProcessService::StopStage>},
    {"accessibility aids", Call<&AccessibilityAidsService::Clear>},
    {"sound-played callback", Call<&AccessibilityAidsService::DropSoundPlayedCallback>},
    {"script services", Call<&ClearScriptServices>},
    {"prefab reader", Call<&SceneService::ForgetPrefabReader>},
    {"MIDI input", Call<&AudioService::ShutdownMidi>},
    {"scripts", Call<&ScriptService::ShutdownScripts>},
    {"script engine", Call<&ScriptService::ShutdownEngine>},
    // Every orderly exit keeps the meta values, once no script can change them any more.
    {"save meta", Call<&SaveService::SaveMeta>},
    {"GUI textures", Call<&GuiLayerService::ReleaseTextures>},
    {"GUI layer", Call<&GuiLayerService::Shutdown>},
    {"render system", Call<&WorldService::ShutdownRenderSystem>},
    {"physics forgets the world", Call<&Physics3DService::ForgetWorld>},
    {"physics 2D shuts down", Call<&Physics2DService::ShutdownBackend>},
    {"world", Call<&WorldService::DestroyWorld>},
    {"cameras", Call<&CameraService::Destroy>},
    {"renderer", Call<&RendererService::Destroy>},
    {"pack", Call<&ContentService::Close>},
};

// The renderer holds the window's surface and the GUI layer the window's callbacks, so both go before the
// window; the World's script objects are released while their engine still lives.
constexpr PlayerStep kRelease[] = {
    {"GUI layer", Call<&GuiLayerService::Shutdown>},
    // The chunk readers stop before the World goes and before the prefabs' reader is taken.
    {"streaming", Call<&SceneService::StopStreaming>},
    {"script services", Call<&ClearScriptServices>},
    {"prefab reader", Call<&SceneService::ForgetPrefabReader>},
    {"sound-played callback", Call<&AccessibilityAidsService::DropSoundPlayedCallback>},
    {"scripts", Call<&ScriptService::ReleaseScripts>},
    {"post-processing", Call<&PostProcessService::StopStage>},
    {"cameras", Call<&CameraService::Destroy>},
    {"physics 3D", Call<&Physics3DService::Destroy>},
    {"physics 2D", Call<&Physics2DService::Destroy>},
    {"world", Call<&WorldService::DestroyWorld>},
    {"script engine", Call<&ScriptService::ShutdownEngine>},
    {"renderer", Call<&RendererService::Destroy>},
};

// What scripts and graphs reach, one row per service: each writes its part of the one value the script host and
// the graph executor are handed. The splash builds it after the start scene, the post-processing stage and the
// MIDI input, a restart again for the new back-ends; stop and release take it back. A service that scripts or
// graphs newly reach is one row here.
constexpr PlayerScriptServiceRow kScriptServices[] = {
    {"world and render settings", AddTo<&WorldService::AddScriptServices>},
    {"physics 3D", AddTo<&Physics3DService::AddScriptServices>},
    {"physics 2D", AddTo<&Physics2DService::AddScriptServices>},
    {"dialogue", AddTo<&DialogueService::AddScriptServices>},
    {"saves", AddTo<&SaveService::AddScriptServices>},
    {"coroutines and events", AddTo<&ScriptService::AddScriptServices>},
    {"quests, cinematics and pools", AddTo<&GameplayService::AddScriptServices>},
    {"audio, audio graph and MIDI", AddTo<&AudioService::AddScriptServices>},
    {"weather", AddTo<&WeatherService::AddScriptServices>},
    {"3D water", AddTo<&WaterService::AddScriptServices>},
    {"destruction", AddTo<&DestructionService::AddScriptServices>},
    {"record and rewind", AddTo<&RewindService::AddScriptServices>},
    {"scenes and streaming", AddTo<&SceneService::AddScriptServices>},
    {"post-processing", AddTo<&PostProcessService::AddScriptServices>},
    {"network", AddTo<&NetworkService::AddScriptServices>},
    {"HUD", AddTo<&HudService::AddScriptServices>},
    {"subtitles and announcer", AddTo<&AccessibilityAidsService::AddScriptServices>},
    {"accessibility", AddTo<&AccessibilityService::AddScriptServices>},
    {"input actions", AddTo<&InputActionsService::AddScriptServices>},
    {"localization", AddTo<&UICanvasService::AddScriptServices>},
};

// The new scene's ids start again at 1: whatever a service keeps per entity of the old one would hit its
// entities. A service that holds entity ids has a row here.
constexpr PlayerStep kWorldReplaced[] = {
    {"deferred destroys", Call<&ForgetDeferredDestroys>},
    {"AI controllers", Call<&AIControllerService::OnWorldReplaced>},
    {"dialogue", Call<&DialogueService::Clear>},
    {"gameplay", Call<&GameplayService::OnWorldReplaced>},
    {"audio", Call<&AudioService::OnWorldReplaced>},
    {"physics 3D", Call<&Physics3DService::OnWorldReplaced>},
    {"physics 2D", Call<&Physics2DService::OnWorldReplaced>},
    {"controllers", Call<&ControllerService::OnWorldReplaced>},
    {"flowers", Call<&FlowerService::OnWorldReplaced>},
    {"destruction", Call<&DestructionService::OnWorldReplaced>},
    {"fluids", Call<&FluidService::OnWorldReplaced>},
    {"network", Call<&NetworkService::OnWorldReplaced>},
    {"streaming volumes", Call<&SceneService::RegisterStreamingVolumes>},
};

// No holder may keep a destroyed back-end: scripts and graphs get the new ones with their services value.
constexpr PlayerStep kRestart[] = {
    {"physics 3D", Call<&Physics3DService::CreateBackend>},
    {"physics 2D", Call<&Physics2DService::CreateBackend>},
    {"record and rewind", Call<&RewindService::BindWorld>},
    {"controllers", Call<&ControllerService::BindPhysics>},
    {"script services", Call<&BindScriptServices>},
    {"2D collision rules", Call<&GameplayService::Wire2DCollisionRules>},
    {"start scene", CallOrEnd<&LoadStartSceneIfAny>},
};

constexpr PlayerStep kGameplayOn[] = {
    {"controllers", Call<&ControllerService::Enable>},
    {"flowers", Call<&FlowerService::Enable>},
    {"AI controllers", Call<&AIControllerService::Enable>},
    {"HUD", Call<&HudService::Enable>},
    {"quests, footsteps and cinematic cameras", Call<&GameplayService::Enable>},
    {"streaming", Call<&SceneService::EnableStreaming>},
};

constexpr PlayerStep kGameplayOff[] = {
    {"AI controllers", Call<&AIControllerService::Disable>},
    {"controllers", Call<&ControllerService::Disable>},
    {"flowers", Call<&FlowerService::Disable>},
    {"HUD", Call<&HudService::Disable>},
    {"quests, footsteps and cinematic cameras", Call<&GameplayService::Disable>},
};

constexpr PlayerServiceTable kTable = {kServices,   kStart,       kSplash,         kUpdate,        kRender,
                                       kStop,       kRelease,     kScriptServices, kWorldReplaced, kRestart,
                                       kGameplayOn, kGameplayOff, &GameIsPlayed};

} // namespace

const PlayerServiceTable& GetPlayerServiceTable() { return kTable; }

void BindScriptServices(PlayerServices& services)
{
    Orvek::Scripting::ScriptServices value;
    for (const PlayerScriptServiceRow& row : kScriptServices) {
        row.add(services, value);
    }
    // Graphs load no scene of their own in the player: their scene node warns and goes on.
    Orvek::Scripting::ScriptServices graphs = value;
    graphs.scenes = nullptr;
    services.Get<VisualScriptService>().BindServices(std::move(graphs));
    if (Orvek::Scripting::ScriptEngine* engine = services.Get<ScriptService>().Engine()) {
        engine->Services() = std::move(value);
    }
}

void ClearScriptServices(PlayerServices& services)
{
    Orvek::Scripting::ScriptEngine* engine = services.Get<ScriptService>().Engine();
    if (engine == nullptr) {
        return;
    }
    // The scripts' last methods may still save the accessibility record and translate (the functions are the
    // process's own); both go with the engine.
    Orvek::Scripting::ScriptServices kept;
    kept.saveAccessibility = std::move(engine->Services().saveAccessibility);
    kept.localization = engine->Services().localization;
    engine->Services() = std::move(kept);
}

bool RunPlayerPhase(std::span<const PlayerStep> steps, PlayerServices& services, float dt)
{
    bool gateAsked = false;
    bool played = false;
    for (const PlayerStep& step : steps) {
        if (step.runs == PlayerStepRuns::WhilePlaying) {
            // Asked once, after the always-on steps: Escape may have opened a menu this frame.
            if (!gateAsked) {
                gateAsked = true;
                played = kTable.gameIsPlayed(services);
            }
            if (!played) {
                continue;
            }
        }
        if (!step.call(services, dt)) {
            return false;
        }
    }
    return true;
}
