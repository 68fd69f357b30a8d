#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Build/SceneEntry.h"
#include "Scene/RenderSettings.h"
#include "Scene/SceneControl.h"

namespace Orvek::ECS {
class World;
}
namespace Orvek::Build {
class AssetReader;
}

namespace Orvek::Scene {

/// What the project says about itself. The player fills the scene list and the layer names; the manager reads
/// the scene list and the root.
struct ProjectSettings {
    static constexpr std::size_t kLayerCount = 32;

    std::string name = "Untitled Project";
    std::string rootPath;           ///< base of SceneManager::ResolvePath; loose scenes are read below it
    std::vector<SceneEntry> scenes; ///< in the order added; duplicates allowed, the first one wins
    std::array<std::string, kLayerCount> layerNames{"Default"};
    RenderSettings renderSettings;
    std::string windowTitle = "Orvek Game";
    int32_t windowWidth = 1280;
    int32_t windowHeight = 720;
    bool fullscreen = false;
};

/// Knows the project's named scenes and replaces the World's content with one of them by name: from the pack
/// when a pack reader is set, else from a file below the project root. Main thread only.
class SceneManager final : public ISceneControl {
public:
    SceneManager() = default;

    /// Not owned; null makes every load fail.
    void SetWorld(ECS::World* world) { m_World = world; }
    /// Not owned; set only for a packed game.
    void SetPack(const Build::AssetReader* pack) { m_Pack = pack; }

    /// Appends a copy; no check for duplicates or empty names.
    void AddScene(const SceneEntry& entry) { m_Project.scenes.push_back(entry); }
    /// The first entry of that exact name, or null; valid until the next AddScene.
    const SceneEntry* FindScene(const std::string& name) const;
    /// Replaces the World's content with the named scene; false (logged) on failure, current scene kept.
    bool LoadScene(const std::string& name) override;
    /// The root joined with the path and normalised ('\' read as '/'), or empty (logged) when it leaves the root.
    std::string ResolvePath(const std::string& relativePath) const;

    ProjectSettings& Project() { return m_Project; }
    const ProjectSettings& Project() const { return m_Project; }
    std::size_t SceneCount() const { return m_Project.scenes.size(); }
    /// The last scene this manager loaded successfully; empty until then.
    const std::string& CurrentScene() const override { return m_CurrentScene; }

    std::function<void(const std::string&)> onSceneLoaded;    ///< after a successful load, with its name
    std::function<void(const std::string&)> onSceneUnloading; ///< before a load, with the current scene's name
    /// Right before the serializer replaces the World's content, and right after it returned (either way). The
    /// World's ids restart with a new scene, so whoever keeps entity ids lets them go before and rebinds after.
    std::function<void()> onWorldReplacing;
    std::function<void()> onWorldReplaced;

private:
    ECS::World* m_World = nullptr;
    const Build::AssetReader* m_Pack = nullptr;
    ProjectSettings m_Project;
    std::string m_CurrentScene;
};

} // namespace Orvek::Scene
