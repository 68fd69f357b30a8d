#pragma once

class asIScriptEngine;

namespace Orvek::Networking {
class NetworkSystem;
}

// The network module: hosting, joining and leaving the player's multiplayer session, and reading its role, players,
// ping, loss and lobby. Every function takes its null path until the player hands over its session.
namespace Orvek::Scripting {

/// The enum NetworkRole and the module's functions, in their fixed order; failures are logged and registration
/// goes on.
void RegisterNetworkBindings(asIScriptEngine* engine);

/// The session the module's functions act on (not owned), or null.
void SetNetworkContext(Networking::NetworkSystem* network);

} // namespace Orvek::Scripting
