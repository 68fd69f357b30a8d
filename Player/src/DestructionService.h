#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class WorldService;

namespace Orvek::Simulation {
class DestructionSystem;
}

/// Breakable entities of the running game: damage, destruction into debris and fragments, and respawn. The
/// settings overrides and the damage callbacks stay unset in the player.
class DestructionService final : public PlayerService {
public:
    explicit DestructionService(PlayerServices& services);
    ~DestructionService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Hands the system the World.
    void Start();
    void Update(float dt);
    /// Forgets every request, piece and fragment, and the World; no entity is destroyed.
    void Clear();
    /// The World's ids start again: nothing tracked may name an entity of the old scene.
    void OnWorldReplaced();

    Orvek::Simulation::DestructionSystem& System() { return *m_Destruction; }

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Simulation::DestructionSystem> m_Destruction;
};
