#pragma once

#include <cstdint>
#include <string>

class asIScriptEngine;

// The network module: hosting, joining and leaving the player's multiplayer session, reading its role, players,
// ping, loss and lobby, replicating entities and calling remote procedures, whose calls reach scripts as events.
// Every function takes its null path until the player hands over its session.
namespace Orvek::Scripting {

class EventData;
class ScriptEventBus;

/// The enum NetworkRole and the module's functions, in their fixed order; failures are logged and registration
/// goes on.
void RegisterNetworkBindings(asIScriptEngine* engine);

/// An incoming call's fields as an event carries them: "data" (the bytes, zero bytes kept) and "sender".
void FillRPCEventData(EventData& event, uint8_t sender, const uint8_t* data, uint32_t size);
/// Sends eventName ("__rpc_" and the procedure's name) with the call's fields on the bus; nothing without one.
void ForwardRPCToScripts(ScriptEventBus* bus, const std::string& eventName, uint8_t sender, const uint8_t* data,
                         uint32_t size);

} // namespace Orvek::Scripting
