#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class RendererService;
class CameraService;
class ContentService;

namespace Orvek::ECS {
class World;
class RenderSystem;
} // namespace Orvek::ECS

class RenderScriptSettings;

/// The running game's World and its one system, the render system, which the World owns and updates with a
/// time step of 0 every drawn frame: what takes time is stepped in the frame's update.
class WorldService final : public PlayerService {
public:
    explicit WorldService(PlayerServices& services);
    ~WorldService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// The World with the render system on the renderer and camera; ray tracing stays off in the player.
    void CreateWorldAndRenderSystem();
    /// One view per split-screen camera, or the full screen.
    void CollectViewports();
    /// Every animated sprite's frame, with the frame's time step.
    void StepSpriteAnimations(float dt);
    /// The render system's steps that take time (shader and texture watchers, look-at turns, GPU particles).
    void AdvanceRenderTime(float dt);
    /// Pending destruction and every system's update; the render system records the scene here.
    void UpdateWorld();
    /// The render system's GPU resources; the World still owns the object.
    void ShutdownRenderSystem();
    /// The World and its systems.
    void DestroyWorld();

    /// Null before the start and after DestroyWorld.
    Orvek::ECS::World* World() const { return m_World.get(); }
    /// Owned by the World; null when the render system is shut down.
    Orvek::ECS::RenderSystem* RenderSystem() const { return m_RenderSystem; }

private:
    RendererService& m_RendererService;
    CameraService& m_CameraService;
    ContentService& m_ContentService;
    std::unique_ptr<Orvek::ECS::World> m_World;
    Orvek::ECS::RenderSystem* m_RenderSystem = nullptr;
    std::unique_ptr<RenderScriptSettings> m_ScriptSettings; ///< the scripts' view of m_RenderSystem while bound
};
