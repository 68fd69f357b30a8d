#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::ECS {
class VisualScriptSystem;
}

/// The visual scripts: the system with its executor, and the node library's service pointers. The executor
/// always names the player's current back-ends; the node services are set when the splash ends and cleared
/// before the scripts' shutdown event.
class VisualScriptService final : public PlayerService {
public:
    explicit VisualScriptService(PlayerServices& services);
    ~VisualScriptService() override;

    void BindWorld();
    /// The back-ends (either may be null), the script engine and streaming to the executor; again after every
    /// new back-end.
    void BindExecutorServices();
    /// Audio, audio graph, HUD, subtitles, announcer, saves, pools and post-processing to the node library.
    void BindNodeServices();
    /// Start events of the loaded scene's scripts.
    void Initialize();
    void Update(float dt);
    /// Node services back to null, before the shutdown events.
    void ClearNodeServices();
    void Shutdown();

    Orvek::ECS::VisualScriptSystem& System() { return *m_System; }

private:
    PlayerServices& m_Services;
    std::unique_ptr<Orvek::ECS::VisualScriptSystem> m_System;
};

/// When the splash ends: the executor's services, the visual scripts' start events, then the behaviour trees.
void StartVisualScriptsAndTrees(PlayerServices& services);
/// At shutdown: the visual scripts' shutdown events, then the behaviour trees.
void StopVisualScriptsAndTrees(PlayerServices& services);
