#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class WorldService;
class ContentService;
class CameraService;

namespace Orvek::Scene {
class SceneManager;
class StreamingManager;
} // namespace Orvek::Scene
namespace Orvek::Build {
struct ProjectFile;
}

/// The scene manager (the project's scenes by name, for scripts) and level streaming around the camera, with
/// the process's prefab manager pointed at the game's content. A scene that replaces the World first drops the
/// chunks (ids restart with it), and afterwards registers one chunk per streaming volume of the new scene.
class SceneService final : public PlayerService {
public:
    explicit SceneService(PlayerServices& services);
    ~SceneService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// The streaming manager's World and content; it stays switched off until the game's switches go on.
    void BindStreaming();
    /// The scene manager's World, the pack (packed games) or the loose folder as its root, and the prefab
    /// manager's content source.
    void BindSceneManager();
    /// One scene entry per project scene; the collision-group names become the layer names.
    void AddProjectScenes(const Orvek::Build::ProjectFile& project);
    /// The prefabs stop reading through the game's content source.
    void ForgetPrefabReader();
    void EnableStreaming();
    /// Streaming around the render camera.
    void UpdateStreaming();
    /// Off, every chunk dropped, the readers joined: nothing reads or touches the World afterwards.
    void StopStreaming();

    /// Before a scene replaces the World: chunks and script destroy requests name ids that are about to restart.
    void BeforeWorldReplaced();
    /// After: the new scene's streaming volumes become chunks.
    void RegisterStreamingVolumes();

    Orvek::Scene::SceneManager& Scenes() { return *m_Scenes; }

private:
    /// Only to run the world-replaced phase after a load.
    PlayerServices& m_Player;
    WorldService& m_WorldService;
    ContentService& m_ContentService;
    CameraService& m_CameraService;
    std::unique_ptr<Orvek::Scene::SceneManager> m_Scenes;
    std::unique_ptr<Orvek::Scene::StreamingManager> m_Streaming;
};
