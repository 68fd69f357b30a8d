/*
 * Brings the player up: finds the content, then creates the renderer, cameras, World, scripts and
 * physics, and registers the crash information. The order matters, because the manifest decides
 * vsync, frame rate and physics, and later objects keep pointers to earlier ones. Failing to get
 * content or a renderer returns early with initialized unset, so Update and Render do nothing; a
 * script engine failure is only logged. The start scene is loaded later, by EndSplashScreen on the
 * first update.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "Build/PackKey.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/World.h"
#include "GamePlayer.h"
#include "Logging/CrashReporter.h"
#include "Logging/Logger.h"
#include "Platform/ExecutablePath.h"
#include "Platform/Window.h"
#include "Renderer/FreeFlyCamera.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"
#include "Scripting/ScriptBindings.h"

namespace {

// Read by the crash filter, which runs without the player.
char g_CrashGpuName[256] = {};
char g_CrashSceneName[256] = {};
// Borrowed from the player; WithdrawCrashInfo clears it before Shutdown destroys the World, so the
// entity count does not read a dead object.
Orvek::ECS::World* g_CrashWorld = nullptr;

void CopyBounded(char (&target)[256], const char* text)
{
    // Text longer than 255 characters is cut. strncpy adds no terminator in that case, so the last
    // byte is set by hand.
    std::strncpy(target, text, sizeof(target) - 1);
    target[sizeof(target) - 1] = '\0';
}

bool PathExists(const std::filesystem::path& path)
{
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    // A failed query counts as absent, so ChooseContentSource goes on to its next candidate.
    if (error) {
        ORVEK_LOG_WARN(PLAYER, "GamePlayer: cannot query %s: %s", path.string().c_str(), error.message().c_str());
        return false;
    }
    return exists;
}

} // namespace

void GamePlayer::WithdrawCrashInfo()
{
    g_CrashWorld = nullptr;
    Orvek::CrashHandler::SetInfoProviders({});
}

// A pack wins over a loose manifest. Once game.orvpak is found, a failure to open or parse it
// returns false and does not fall back to loose files.
bool GamePlayer::ChooseContentSource(const std::string& folder)
{
    const std::filesystem::path packPath = std::filesystem::path(folder) / "game.orvpak";
    const std::filesystem::path manifestPath = std::filesystem::path(folder) / "game.manifest";

    if (PathExists(packPath)) {
        const std::string pack = packPath.string();
        // The second attempt runs only if the first fails; the pack is given up when both do.
        if (!assetReader.Open(pack, Orvek::Build::DefaultPackKey()) && !assetReader.Open(pack, "")) {
            ORVEK_LOG_FATAL(PLAYER, "Failed to open game.orvpak from: %s", pack.c_str());
            return false;
        }
        const std::vector<uint8_t> bytes = assetReader.ReadFile("_build/manifest.json");
        if (bytes.empty()) {
            ORVEK_LOG_FATAL(PLAYER, "Build manifest missing from pack");
            return false;
        }
        try {
            ParseManifestJson(nlohmann::json::parse(bytes.begin(), bytes.end()));
        } catch (const std::exception& error) {
            ORVEK_LOG_ERROR(PLAYER, "Error parsing build manifest: %s", error.what());
            return false;
        }
        return true;
    }

    if (PathExists(manifestPath)) {
        // Later reads of the project, scenes and accessibility settings choose between folder and
        // pack by this flag.
        usingLooseFiles = true;
        looseFilesDirectory = folder;
        ORVEK_LOG_INFO(PLAYER, "No .orvpak found, using loose files from: %s", folder.c_str());
        std::ifstream file(manifestPath);
        if (!file) {
            ORVEK_LOG_FATAL(PLAYER, "Failed to open game.manifest from: %s", manifestPath.string().c_str());
            return false;
        }
        try {
            // Malformed JSON throws here, and the handler below turns that into a false result.
            const nlohmann::json document = nlohmann::json::parse(file);
            file.close();
            ParseManifestJson(document);
        } catch (const std::exception& error) {
            ORVEK_LOG_ERROR(PLAYER, "Error parsing game.manifest: %s", error.what());
            return false;
        }
        return true;
    }

    ORVEK_LOG_FATAL(PLAYER, "No game.orvpak or game.manifest found in: %s", folder.c_str());
    return false;
}

void GamePlayer::Initialize()
{
    ORVEK_LOG_INFO(PLAYER, "Orvek Player starting...");
    const std::string folder = Orvek::GetExecutableDirectory();
    if (!ChooseContentSource(folder)) {
        return;
    }

    renderer = std::make_unique<Orvek::Renderer::VulkanRenderer>();
    if (!renderer->Initialize(m_Window.get())) {
        ORVEK_LOG_FATAL(PLAYER, "Failed to initialize Vulkan renderer");
        renderer->Shutdown();
        renderer.reset();
        return;
    }
    m_Window->SetResizeCallback([this](uint32_t, uint32_t) {
        // Shutdown resets the renderer, so a resize reported after that must find it missing and
        // do nothing.
        if (renderer) {
            renderer->MarkResizePending();
        }
    });
    if (renderer->swapchain) {
        renderer->swapchain->SetVSyncEnabled(manifest.EffectiveVSync());
    }
    // Worked out anew on each call, so a change of focus counts from the next one: unfocused,
    // behaviour 1 gives 30 and 2 gives 5; otherwise the manifest's rate holds.
    SetTargetFrameRateProvider([this]() -> float {
        if (!m_Focused && manifest.backgroundBehavior == 1) {
            return 30.0f;
        }
        if (!m_Focused && manifest.backgroundBehavior == 2) {
            return 5.0f;
        }
        return static_cast<float>(manifest.targetFrameRate);
    });

    camera = std::make_unique<Orvek::Renderer::RenderCamera>();
    // Starting values with a 16:9 aspect; UpdateCamera replaces the lens once a frame has a real
    // size.
    camera->SetPerspective(45.0f, 1.7777778f, 0.1f, 1000.0f);
    camera->SetPosition({0.0f, 2.5f, 7.0f});
    freeFlyCamera = std::make_unique<Orvek::Renderer::FreeFlyCamera>(camera.get());

    world = std::make_unique<Orvek::ECS::World>();
    renderSystem = world->AddSystem<Orvek::ECS::RenderSystem>(world.get(), renderer.get());
    renderSystem->camera = camera.get();
    renderSystem->skipBatchingAndClusteredLights = true;
    renderSystem->rayTracingEnabled = false;
    renderSystem->Initialize();
    // The GUI layer and menus follow here as they arrive.
    if (scriptEngine.Initialize()) {
        Orvek::Scripting::RegisterAllBindings(scriptEngine.GetEngine());
        scriptEngine.SetScriptDirectory("scripts");
        scriptSystem.SetWorld(world.get());
        scriptSystem.SetEngine(&scriptEngine);
        scriptSystem.SetCoroutines(&coroutines);
        eventBus.SetEngine(&scriptEngine);
        ORVEK_LOG_INFO(PLAYER, "Script engine initialized");
    } else {
        ORVEK_LOG_WARN(PLAYER, "Failed to initialize script engine");
    }
    // Takes its choice from the manifest and attaches the back-end to the World, so both must be
    // ready by now.
    CreatePhysicsBackends();

    // Gameplay, audio, streaming and scene-manager wiring follows here as those services arrive.
    ReadProjectAndSchemas();
    ORVEK_LOG_INFO(PLAYER, "Gameplay systems initialized");

    splashPending = true;
    RegisterCrashInfo();
    // Set last, since Update and Render do nothing until it is true.
    initialized = true;
    ORVEK_LOG_INFO(PLAYER, "Player initialized");
}

void GamePlayer::RegisterCrashInfo()
{
    g_CrashWorld = world.get();
    if (renderer && renderer->context) {
        // A copy, so the name can still be read after the renderer is gone.
        CopyBounded(g_CrashGpuName, renderer->context->deviceProperties.deviceName);
    }
    CopyBounded(g_CrashSceneName, manifest.startScene.c_str());
    Orvek::CrashInfoProviders providers;
    // None of these callbacks captures the player; they use the file's globals or a constant.
    providers.gpuName = []() -> const char* { return g_CrashGpuName; };
    providers.sceneName = []() -> const char* { return g_CrashSceneName; };
    providers.entityCount = []() -> uint32_t {
        return g_CrashWorld != nullptr ? static_cast<uint32_t>(g_CrashWorld->GetAllEntities().size()) : 0u;
    };
    providers.engineVersion = []() -> const char* { return "0.9.5"; };
    Orvek::CrashHandler::SetInfoProviders(providers);
}
