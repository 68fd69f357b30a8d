#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class WorldService;

namespace Orvek::Networking {
class NetworkSystem;
}

/// The game's multiplayer session, which scripts host or join. It runs only while a game is played; the player's
/// stop does not end a running session and its destruction sends nothing, so peers notice only the silence.
class NetworkService final : public PlayerService {
public:
    explicit NetworkService(PlayerServices& services);
    ~NetworkService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Gives the session the World its replicated entities live in.
    void BindWorld();
    void Update(float dt);
    /// A load replaced the World: the session's network ids name none of the new entities. The session goes on.
    void OnWorldReplaced();

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Networking::NetworkSystem> m_Network;
};
