#include "Build/BuildManifest.h"

#include <nlohmann/json.hpp>

#include "Logging/Logger.h"

namespace Orvek::Build {

namespace {

template <typename T>
void ReadKey(const nlohmann::json& object, const char* key, T& field)
{
    if (object.is_object()) {
        const auto found = object.find(key);
        if (found != object.end()) {
            field = found->get<T>();
        }
    }
}

} // namespace

int32_t BuildManifest::EffectivePhysicsBackend() const
{
    return physicsBackend >= 0 && physicsBackend <= 3 ? physicsBackend : 0;
}

int32_t BuildManifest::EffectiveProjectMode() const { return projectMode >= 0 && projectMode <= 2 ? projectMode : 1; }

void ParseManifestJson(const nlohmann::json& document, BuildManifest& manifest)
{
    ReadKey(document, "windowTitle", manifest.windowTitle);
    ReadKey(document, "windowWidth", manifest.windowWidth);
    ReadKey(document, "windowHeight", manifest.windowHeight);
    ReadKey(document, "fullscreen", manifest.fullscreen);
    ReadKey(document, "startScene", manifest.startScene);
    if (document.is_object() && document.contains("frameSettings")) {
        const nlohmann::json& frame = document.at("frameSettings");
        ReadKey(frame, "targetFrameRate", manifest.targetFrameRate);
        ReadKey(frame, "vSync", manifest.vSync);
        ReadKey(frame, "backgroundBehavior", manifest.backgroundBehavior);
    }
    ReadKey(document, "physicsBackend", manifest.physicsBackend);
    ReadKey(document, "projectMode", manifest.projectMode);

    const std::string rate = manifest.targetFrameRate == 0 ? "Uncapped" : std::to_string(manifest.targetFrameRate);
    ORVEK_LOG_INFO(PLAYER, "Game: %s (%ux%u, %s FPS, VSync: %s)", manifest.windowTitle.c_str(), manifest.windowWidth,
                   manifest.windowHeight, rate.c_str(), manifest.vSync ? "ON" : "OFF");
}

} // namespace Orvek::Build
