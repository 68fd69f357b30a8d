#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ECS/Systems/RenderSystem.h"
#include "GamePlayer.h"
#include "Logging/Logger.h"
#include "Scene/SceneSerializer.h"
#include "SceneContentWarnings.h"

namespace {

bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

bool GamePlayer::LoadSceneFromPack(const std::string& scenePath)
{
    std::string text;
    if (usingLooseFiles) {
        // An absolute scene path stands alone; a relative one lies below the loose-files folder.
        const std::string filePath = (std::filesystem::path(looseFilesDirectory) / scenePath).string();
        if (!ReadWholeFile(filePath, text)) {
            ORVEK_LOG_ERROR(PLAYER, "Failed to read scene from disk: %s", filePath.c_str());
            return false;
        }
    } else {
        const std::vector<uint8_t> bytes = assetReader.ReadFile(scenePath);
        if (bytes.empty()) {
            ORVEK_LOG_ERROR(PLAYER, "Failed to read scene from pack: %s", scenePath.c_str());
            return false;
        }
        text.assign(bytes.begin(), bytes.end());
    }

    Orvek::Scene::SceneSerializer serializer(world.get());
    const Orvek::Scene::SceneLoadResult result = serializer.LoadFromString(text, true);
    if (!result.success) {
        ORVEK_LOG_ERROR(PLAYER, "Failed to load scene: %s (%s)", scenePath.c_str(), result.error.c_str());
        return false;
    }

    // The scene's render settings go to the render system (ray tracing stays off in the player); their
    // post-processing fields land in scenePostProcess, with the accessibility choices laid on top again.
    serializer.GetRenderSettings().ApplyTo(renderSystem, &scenePostProcess);
    if (renderSystem) {
        renderSystem->rayTracingEnabled = false;
    }
    ApplyAccessibilityOnTop();

    if (const auto warnings = ReadSceneContentWarnings(text)) {
        contentWarning.SetWarnings(*warnings);
        if (contentWarning.HasWarnings()) {
            ORVEK_LOG_INFO(PLAYER, "Scene has content warnings — showing overlay");
        }
    }

    ORVEK_LOG_INFO(PLAYER, "Loaded scene: %s (%zu entities)", scenePath.c_str(), result.createdEntities.size());
    return true;
}
