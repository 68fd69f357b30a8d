#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;
class Physics3DService;
class Physics2DService;
class ScriptService;
class SceneService;
class NetworkService;

namespace Orvek::ECS {
class VisualScriptSystem;
}

/// The visual scripts: the system with its executor, which always names the player's current back-ends. The node
/// library's service pointers are set when the splash ends (BindNodeServices) and cleared here, before the scripts'
/// shutdown event.
class VisualScriptService final : public PlayerService {
public:
    explicit VisualScriptService(PlayerServices& services);
    ~VisualScriptService() override;

    void BindWorld();
    /// The back-ends (either may be null), the script engine and streaming to the executor; again after every
    /// new back-end.
    void BindExecutorServices();
    /// Start events of the loaded scene's scripts.
    void Initialize();
    void Update(float dt);
    /// Node services back to null, before the shutdown events.
    void ClearNodeServices();
    void Shutdown();

    Orvek::ECS::VisualScriptSystem& System() { return *m_System; }

private:
    WorldService& m_WorldService;
    Physics3DService& m_Physics3DService;
    Physics2DService& m_Physics2DService;
    ScriptService& m_ScriptService;
    SceneService& m_SceneService;
    NetworkService& m_NetworkService;
    std::unique_ptr<Orvek::ECS::VisualScriptSystem> m_System;
};

/// When the splash ends: the executor's services, the visual scripts' start events, then the behaviour trees.
void StartVisualScriptsAndTrees(PlayerServices& services);
/// At shutdown: the visual scripts' shutdown events, then the behaviour trees.
void StopVisualScriptsAndTrees(PlayerServices& services);
