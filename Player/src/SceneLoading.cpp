/*
 * Loads a scene into the World and hands its settings to the services that use them, for the start
 * scene, a restart or any other load. LoadSceneFromPack reads the text, replaces the World's
 * contents, runs the world-replaced phase and, on success only, passes the scene on to the saves,
 * the renderer and the warning screen. What a replaced World or a restart involves is listed in
 * the service table, whose phases run from here. Restarts are requested through the player state
 * and carried out by RunPendingRestart.
 */
#include "SceneLoading.h"

#include <filesystem>
#include <vector>

#include "Build/BuildManifest.h"
#include "Build/ContentSource.h"
#include "ConsoleService.h"
#include "ContentService.h"
#include "ContentWarningService.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneRenderSettings.h"
#include "GUI/ContentWarningScreen.h"
#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"
#include "PlayerServiceTable.h"
#include "PlayerServices.h"
#include "PostProcessService.h"
#include "SaveService.h"
#include "Scene/SceneSerializer.h"
#include "SceneContentWarnings.h"
#include "SceneService.h"
#include "Scripting/ScriptBindingsScene.h"
#include "WorldService.h"

bool LoadSceneFromPack(PlayerServices& services, const std::string& scenePath)
{
    // Scenes are what the build step packs: a packed game reads its own, never a loose copy beside it.
    const Orvek::Build::ContentSource& content = services.Get<ContentService>().Source();
    std::vector<uint8_t> bytes;
    const bool read = content.ReadPacked(scenePath, bytes);
    // In a pack an empty scene counts as unreadable; from a folder, an empty file goes on to the
    // serializer.
    if (content.IsPack() && (!read || bytes.empty())) {
        ORVEK_LOG_ERROR(PLAYER, "Failed to read scene from pack: %s", scenePath.c_str());
        return false;
    }
    if (!read) {
        const std::string filePath =
            Orvek::Platform::PathToUtf8(content.GetFolder() / Orvek::Platform::PathFromUtf8(scenePath));
        ORVEK_LOG_ERROR(PLAYER, "Failed to read scene from disk: %s", filePath.c_str());
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());

    WorldService& world = services.Get<WorldService>();
    Orvek::Scene::SceneSerializer serializer(world.World());
    // Must come before the load, while the old World's contents are still there.
    services.Get<SceneService>().BeforeWorldReplaced();
    const Orvek::Scene::SceneLoadResult result = serializer.LoadFromString(text, true);
    // Runs before the result is looked at, so also after a failed load: its steps cannot count on
    // the new scene being there.
    OnWorldReplaced(services);
    if (!result.success) {
        ORVEK_LOG_ERROR(PLAYER, "Failed to load scene: %s (%s)", scenePath.c_str(), result.error.c_str());
        return false;
    }

    // Reached only on success, so a failed load leaves the scene name that saves carry unchanged.
    services.Get<SaveService>().RememberScene(scenePath, serializer);
    ApplySceneBlocks(services, serializer, ReadSceneContentWarnings(text));

    ORVEK_LOG_INFO(PLAYER, "Loaded scene: %s (%zu entities)", scenePath.c_str(), result.createdEntities.size());
    return true;
}

void ApplySceneBlocks(PlayerServices& services, const Orvek::Scene::SceneSerializer& scene,
                      const std::optional<Orvek::Scene::ContentWarnings>& warnings)
{
    // With a render system, the sky first, then the scene's render settings: to the render system, with ray
    // tracing off whatever the scene asks; their post-processing fields land in the scene's block, with the
    // accessibility choices laid on top again. Without one, neither is applied.
    WorldService& world = services.Get<WorldService>();
    if (Orvek::ECS::RenderSystem* renderSystem = world.RenderSystem()) {
        PostProcessService& postProcess = services.Get<PostProcessService>();
        renderSystem->SetSkyboxSettings(scene.GetSkyboxSettings());
        Orvek::Scene::RenderSettings settings = scene.GetRenderSettings();
        // Changes the local copy only; the serializer still holds what the scene asked for.
        settings.rtEnabled = false;
        Orvek::ECS::ApplySceneRenderSettings(settings, renderSystem, &postProcess.SceneSettings());
        // The drawn block is built from the scene's, so it has to be rebuilt after the scene's
        // fields were written.
        postProcess.ApplyAccessibilityOnTop();
    }

    // No value leaves the screen's earlier warnings in place, while an empty record replaces them
    // and so clears them.
    if (warnings) {
        Orvek::GUI::ContentWarningScreen& notice = services.Get<ContentWarningService>().Screen();
        notice.SetWarnings(*warnings);
        if (notice.HasWarnings()) {
            ORVEK_LOG_INFO(PLAYER, "Scene has content warnings — showing overlay");
        }
    }
}

// Also called by SaveService after a slot load, so anything that depends on the World's entities
// belongs in this phase, not in LoadSceneFromPack.
void OnWorldReplaced(PlayerServices& services) { RunPlayerPhase(GetPlayerServiceTable().worldReplaced, services); }

// Entity ids start again in a replaced World: a destroy still queued for entity 12 of the old one
// could otherwise hit the new entity 12.
void ForgetDeferredDestroys(PlayerServices&) { Orvek::Scripting::ClearDeferredDestroys(); }

bool LoadStartSceneIfAny(PlayerServices& services)
{
    const std::string& startScene = services.Get<ContentService>().Manifest().startScene;
    // No start scene named in the manifest counts as success; false means that a named one failed
    // to load.
    return startScene.empty() || LoadSceneFromPack(services, startScene);
}

// Drops the result: a start scene that fails is logged by the load and goes no further.
void LoadStartScene(PlayerServices& services) { LoadStartSceneIfAny(services); }

bool RestartLevel(PlayerServices& services) { return RunPlayerPhase(GetPlayerServiceTable().restart, services); }

void RunPendingRestart(PlayerServices& services)
{
    PlayerState& state = services.State();
    const RestartRequest request = state.pendingRestart;
    if (request == RestartRequest::None) {
        return;
    }
    // Cleared before the restart runs, so a failed restart is not repeated at the next call, and a
    // request made during the restart is kept for it.
    state.pendingRestart = RestartRequest::None;
    const bool reloaded = RestartLevel(services);
    // Only a request typed into the console gets an answer there; for the others the outcome is
    // not reported here.
    if (request == RestartRequest::Console) {
        services.Get<ConsoleService>().AddLine(reloaded ? "Level restarted" : "[Error] Restart failed (see orvek.log)");
    }
}
