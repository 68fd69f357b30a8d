#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;

namespace Orvek::ECS {
class VisualScriptSystem;
}
namespace Orvek::Scripting {
struct ScriptServices;
}

/// The visual scripts: the system with its executor, whose services value always names the player's current
/// back-ends. The script host gets the same value, built when the splash ends and after every new back-end
/// (BindScriptServices); the graphs' gameplay services are cleared here, before their shutdown event.
class VisualScriptService final : public PlayerService {
public:
    explicit VisualScriptService(PlayerServices& services);
    ~VisualScriptService() override;

    void BindWorld();
    /// The value every node body reads, to the executor.
    void BindServices(Orvek::Scripting::ScriptServices services);
    /// Start events of the loaded scene's scripts.
    void Initialize();
    void Update(float dt);
    /// Every member of the graphs' script services but the World, the back-ends, the script calls, the network
    /// (its entities and procedures too) and streaming back to null, before the shutdown events.
    void ClearGraphScriptServices();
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
