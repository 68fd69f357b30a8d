#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;

namespace Orvek::ECS {
class VisualScriptSystem;
}
namespace Orvek::VisualScript {
struct NodeServices;
}

/// The visual scripts: the system with its executor, whose one services value always names the player's current
/// back-ends. The value is built when the splash ends and after every new back-end (BindNodeServices); its
/// gameplay services are cleared here, before the scripts' shutdown event.
class VisualScriptService final : public PlayerService {
public:
    explicit VisualScriptService(PlayerServices& services);
    ~VisualScriptService() override;

    void BindWorld();
    /// The value every node body reads, to the executor.
    void BindServices(Orvek::VisualScript::NodeServices services);
    /// Start events of the loaded scene's scripts.
    void Initialize();
    void Update(float dt);
    /// Every service but the back-ends, the script engine, the network and streaming back to null, before the
    /// shutdown events.
    void ClearNodeServices();
    void Shutdown();

    Orvek::ECS::VisualScriptSystem& System() { return *m_System; }

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::ECS::VisualScriptSystem> m_System;
};

/// When the splash ends: the visual scripts' start events, then the behaviour trees.
void StartVisualScriptsAndTrees(PlayerServices& services);
/// At shutdown: the visual scripts' shutdown events, then the behaviour trees.
void StopVisualScriptsAndTrees(PlayerServices& services);
