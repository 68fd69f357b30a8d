#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/AlternativeInputSettings.h"
#include "Build/AssetReader.h"
#include "Build/BuildManifest.h"
#include "Build/ProjectFile.h"
#include "Core/Application.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Entity.h"
#include "GUI/ContentWarningScreen.h"
#include "Input/InputActionMap.h"
#include "Scripting/CoroutineScheduler.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptEvents.h"
#include "Scripting/ScriptSystem.h"

namespace Orvek::ECS {
class World;
class RenderSystem;
} // namespace Orvek::ECS
namespace Orvek::Physics {
class IPhysicsBackend;
}
namespace Orvek::Renderer {
class VulkanRenderer;
class RenderCamera;
class FreeFlyCamera;
} // namespace Orvek::Renderer

/// The one application object of the player: finds the game's content, starts the engine services in a fixed
/// order, ends the splash on the first frame, runs each frame's update and render and tears it all down.
class GamePlayer : public Orvek::Application {
public:
    GamePlayer();
    ~GamePlayer() override;

    void Initialize() override;
    void Shutdown() override;
    void Update(float dt) override;
    void Render() override;

    /// Fills the manifest settings from a parsed manifest; raises the JSON library's type error.
    void ParseManifestJson(const nlohmann::json& document);
    /// Loads one scene of the game into the World, clearing it first; false when it was not read or refused.
    bool LoadSceneFromPack(const std::string& scenePath);
    /// Reads "accessibility.json" from the pack, else beside the executable; defaults stay when there is none.
    void LoadAccessibilitySettings();
    /// Writes "accessibility.json" beside the executable; false (old file kept) when it could not be written.
    bool SaveAccessibilitySettings();

    bool IsInitialized() const { return initialized; }
    const Orvek::Build::BuildManifest& GetManifest() const { return manifest; }
    const Orvek::Accessibility::AccessibilitySettings& GetAccessibility() const { return accessibility; }
    /// The post-processing block the pass draws with: the scene's settings with the accessibility choices on top.
    const Orvek::ECS::PostProcessSettings& GetEffectivePostProcess() const { return effectivePostProcess; }

protected:
    void ReleaseWindowUsers() override;

private:
    void EndSplashScreen();
    /// Rebuilds the effective post-processing block; run after anything changes the scene's settings.
    void ApplyAccessibilityOnTop();
    bool ChooseContentSource(const std::string& folder);
    void ReadProjectAndSchemas();
    void RegisterCrashInfo();
    void WithdrawCrashInfo();
    void UpdateCamera(uint32_t width, uint32_t height);
    /// Builds the physics back-ends from the manifest's choice and hands them the World; a later call
    /// replaces the running ones.
    void CreatePhysicsBackends();
    /// Level restart: fresh physics back-ends for the World, then the start scene again when there is one.
    void RestartLevel();

    // Player state
    bool usingLooseFiles = false;
    std::string looseFilesDirectory;
    bool initialized = false;
    bool gameStarted = false;
    bool fullscreenChangePending = false;
    bool requestedFullscreen = false;
    float fieldOfViewOverride = 0.0f;
    std::vector<Orvek::ECS::Entity> pendingDestroys;
    bool consoleOpen = false;
    std::string consoleInput;
    int consoleHistoryCursor = -1;
    bool splashPending = false;
    bool overlaysDrawn = false; ///< a GUI layer started, so the content-warning notice can be shown and dismissed
    Orvek::Build::BuildManifest manifest;
    Orvek::Build::ProjectFile project;

    // Owned engine objects
    // The script host comes first so it outlives everything holding script objects or contexts: the
    // scheduler, the event bus and the World's script components.
    Orvek::Scripting::ScriptEngine scriptEngine;
    Orvek::Scripting::CoroutineScheduler coroutines;
    Orvek::Scripting::ScriptEventBus eventBus;
    Orvek::Scripting::ScriptSystem scriptSystem;
    std::unique_ptr<Orvek::Renderer::VulkanRenderer> renderer;
    std::unique_ptr<Orvek::Renderer::RenderCamera> camera;
    std::unique_ptr<Orvek::Renderer::FreeFlyCamera> freeFlyCamera;
    std::unique_ptr<Orvek::ECS::World> world;
    std::unique_ptr<Orvek::Physics::IPhysicsBackend> physics3D; ///< after world: destroyed before it
    Orvek::ECS::RenderSystem* renderSystem = nullptr;           ///< owned by the World
    Orvek::Build::AssetReader assetReader;
    Orvek::InputSystem::InputActionMap inputActions;
    Orvek::GUI::ContentWarningScreen contentWarning;
    Orvek::Accessibility::AccessibilitySettings accessibility;
    Orvek::Accessibility::AlternativeInputSettings alternativeInput;
    Orvek::ECS::PostProcessSettings scenePostProcess;     ///< what the loaded scene and volumes ask for
    Orvek::ECS::PostProcessSettings effectivePostProcess; ///< scenePostProcess with the accessibility choices
};
