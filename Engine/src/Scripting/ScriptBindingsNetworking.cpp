/*
 * Exposes the multiplayer session to AngelScript as global Net_ functions. The functions fetch the
 * active ScriptServices on every call, test the service pointers they need, and then either
 * forward the call or give a neutral result, so a script may call them with no session present.
 * Outgoing RPC payloads are script strings viewed as raw bytes. Incoming calls run the other way:
 * a script registers a name, the network later invokes the stored lambda, and ForwardRPCToScripts
 * turns the sender and bytes into an event on the script bus. The set of registered names is the
 * only state kept here between calls.
 */
#include "Scripting/ScriptBindingsNetworking.h"

#include <angelscript.h>

#include <string>
#include <unordered_set>

#include "Networking/NetworkControl.h"
#include "Networking/NetworkEntityControl.h"
#include "Networking/RPCControl.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptEvents.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

/// Ports 1 to 65535; anything else never reaches the session.
bool IsPort(int port) { return static_cast<unsigned>(port) - 1u <= 65534u; }

bool NetHostGame(int port, const std::string& playerName)
{
    const ScriptServices& services = ActiveScriptServices();
    // The order matters: the null test guards the call, and IsPort runs before the cast to 16
    // bits, which would otherwise turn port 70000 into 4464. Port 0 fails as well, because 0 - 1u
    // wraps to the largest unsigned value.
    return services.network != nullptr && IsPort(port) &&
           services.network->HostGame(static_cast<uint16_t>(port), playerName);
}
bool NetJoinGame(const std::string& address, int port, const std::string& playerName)
{
    const ScriptServices& services = ActiveScriptServices();
    // An empty address is refused here, before the session is asked, and gives the same false as a
    // missing session or a bad port.
    return services.network != nullptr && !address.empty() && IsPort(port) &&
           services.network->JoinGame(address, static_cast<uint16_t>(port), playerName);
}
void NetDisconnect()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.network != nullptr) {
        services.network->Disconnect();
    }
}
bool NetIsConnected()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.network != nullptr && services.network->IsConnected();
}
bool NetIsHost()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.network != nullptr && services.network->GetRole() == Networking::NetworkRole::Host;
}
int NetGetRole()
{
    const ScriptServices& services = ActiveScriptServices();
    // Without a session the result is 0, which scripts see as NetworkRole "None" in kRoles.
    return services.network != nullptr ? static_cast<int>(services.network->GetRole()) : 0;
}
int NetGetLocalPlayerId()
{
    const ScriptServices& services = ActiveScriptServices();
    // 255 is the answer without a session; 0 is not used for that here, unlike in the other
    // integer getters.
    return services.network != nullptr ? services.network->GetLocalPlayerId() : 255;
}
int NetGetPlayerCount()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.network != nullptr ? services.network->GetPlayerCount() : 0;
}
float NetGetPing()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.network != nullptr ? services.network->GetPing() : 0.0f;
}
float NetGetPacketLoss()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.network != nullptr ? services.network->GetPacketLossPercent() : 0.0f;
}
void NetSetReady(bool ready)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.network != nullptr) {
        services.network->SetReady(ready);
    }
}
int NetGetLobbyPlayerCount()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.network != nullptr ? static_cast<int>(services.network->GetLobby().size()) : 0;
}

/// The lobby entry at index, or null for an index outside the lobby.
const Networking::LobbyPlayer* LobbyEntry(int index)
{
    const ScriptServices& services = ActiveScriptServices();
    // The sign is tested before the cast to size_t, since a negative index would become a huge
    // unsigned one. With two players in the lobby, 0 and 1 pass while -1 and 2 give null.
    if (services.network == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= services.network->GetLobby().size()) {
        return nullptr;
    }
    // The pointer leads into the session's lobby and is not owned. Both callers read one field
    // from it at once and keep nothing, so a later change to the lobby cannot leave them with a
    // stale entry.
    return &services.network->GetLobby()[static_cast<std::size_t>(index)];
}
std::string NetGetLobbyPlayerName(int index)
{
    const Networking::LobbyPlayer* player = LobbyEntry(index);
    // The name is returned as a copy; an index outside the lobby and a player without a name both
    // read as an empty string.
    return player != nullptr ? player->name : std::string();
}
bool NetGetLobbyPlayerReady(int index)
{
    const Networking::LobbyPlayer* player = LobbyEntry(index);
    // False covers both a player who is not ready and an index with no player, so scripts should
    // bound the index by Net_GetLobbyPlayerCount.
    return player != nullptr && player->ready;
}

int NetRegisterEntity(uint64_t entity)
{
    // Two services take part: the session supplies the local player's id as the owner, and the
    // entity control issues the network id. If either is absent, nothing is registered and the
    // result is 0.
    const ScriptServices& services = ActiveScriptServices();
    return services.network != nullptr && services.networkEntities != nullptr
               ? static_cast<int>(services.networkEntities->Register(entity, services.network->GetLocalPlayerId()))
               : 0;
}
void NetUnregisterEntity(int networkId)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.networkEntities != nullptr) {
        // Scripts hold the id as a signed int. Casting back to uint32_t restores the exact bits
        // that NetRegisterEntity returned, even for an id that shows as negative in a script.
        services.networkEntities->Unregister(static_cast<uint32_t>(networkId));
    }
}
void NetRequestOwnership(int networkId)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.networkEntities != nullptr) {
        services.networkEntities->RequestOwnership(static_cast<uint32_t>(networkId));
    }
}

/// The most a script may pass; the session refuses what one datagram cannot carry, with its own error.
constexpr std::size_t kMaxScriptPayload = 65536;

// A view of the string's own buffer, without a copy: it is valid only while the string lives
// unchanged, so it is passed straight into a call and not stored here.
const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

void NetCallRPC(const std::string& name, int playerId, const std::string& payload)
{
    const ScriptServices& services = ActiveScriptServices();
    // A payload of exactly 65536 bytes passes and one of 65537 is dropped without a message. The
    // limit also ensures that the size fits the uint32_t it is cast to below.
    if (services.rpcs != nullptr && payload.size() <= kMaxScriptPayload) {
        services.rpcs->Call(name, static_cast<uint8_t>(playerId), Bytes(payload),
                            static_cast<uint32_t>(payload.size()));
    }
}
void NetCallRPCAll(const std::string& name, const std::string& payload)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.rpcs != nullptr && payload.size() <= kMaxScriptPayload) {
        // The size goes along explicitly, so zero bytes inside the payload do not cut it short.
        services.rpcs->CallAll(name, Bytes(payload), static_cast<uint32_t>(payload.size()));
    }
}

/// Every name a script registered a handler for, for the whole run: at most kMaxHandlerNames.
std::unordered_set<std::string>& HandlerNames()
{
    // Created on the first call and shared by all later ones, so a name stays known after the
    // script that registered it has gone.
    static std::unordered_set<std::string> sNames;
    return sNames;
}
constexpr std::size_t kMaxHandlerNames = 64;

void NetRegisterRPCHandler(const std::string& name)
{
    const ScriptServices& services = ActiveScriptServices();
    // Leaving before the set is touched means that a call made without the RPC service does not
    // use up the name, and the script can register it later.
    if (services.rpcs == nullptr) {
        return;
    }
    std::unordered_set<std::string>& names = HandlerNames();
    // A known name is ignored, so a script that runs its setup twice still has one handler per
    // name. The 64th distinct name is accepted and the 65th is dropped silently.
    if (names.contains(name) || names.size() >= kMaxHandlerNames) {
        return;
    }
    names.insert(name);
    // The lambda owns its event name, since the reference to name ends with this call. Registering
    // "hit" makes incoming calls arrive as the event "__rpc_hit".
    services.rpcs->Register(
        name,
        // Called from the network's update, outside any script: the bus is looked up on the host then.
        [host = ScriptEngine::Active(), event = "__rpc_" + name](uint8_t sender, const uint8_t* data, uint32_t size) {
            ForwardRPCToScripts(host->Services().eventBus, event, sender, data, size);
        },
        false);
}

// These are the values a script compares with the result of Net_GetRole, which is the session's
// role cast to int, so the numbers must stay in step with Networking::NetworkRole.
constexpr EnumValueRow kRoles[] = {{"None", 0}, {"Host", 1}, {"Client", 2}};

} // namespace

void RegisterNetworkBindings(asIScriptEngine* engine)
{
    constexpr const char* kFunction = "Orvek::Scripting::RegisterNetworkBindings";
    static const EnumRow kEnums[] = {ORVEK_SCRIPT_ENUM("NetworkRole", kRoles)};
    RegisterEnums(engine, kFunction, kEnums);

    // Each row pairs a script declaration with the C++ function behind it. Parameter types, their
    // order and the return type must agree on both sides, so a changed signature needs a changed
    // row.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("bool Net_HostGame(int, const string &in)", NetHostGame),
        ORVEK_SCRIPT_ROW("bool Net_JoinGame(const string &in, int, const string &in)", NetJoinGame),
        ORVEK_SCRIPT_ROW("void Net_Disconnect()", NetDisconnect),
        ORVEK_SCRIPT_ROW("bool Net_IsConnected()", NetIsConnected),
        ORVEK_SCRIPT_ROW("bool Net_IsHost()", NetIsHost),
        ORVEK_SCRIPT_ROW("int Net_GetRole()", NetGetRole),
        ORVEK_SCRIPT_ROW("int Net_GetLocalPlayerId()", NetGetLocalPlayerId),
        ORVEK_SCRIPT_ROW("int Net_GetPlayerCount()", NetGetPlayerCount),
        ORVEK_SCRIPT_ROW("float Net_GetPing()", NetGetPing),
        ORVEK_SCRIPT_ROW("float Net_GetPacketLoss()", NetGetPacketLoss),
        ORVEK_SCRIPT_ROW("void Net_SetReady(bool)", NetSetReady),
        ORVEK_SCRIPT_ROW("int Net_GetLobbyPlayerCount()", NetGetLobbyPlayerCount),
        ORVEK_SCRIPT_ROW("string Net_GetLobbyPlayerName(int)", NetGetLobbyPlayerName),
        ORVEK_SCRIPT_ROW("bool Net_GetLobbyPlayerReady(int)", NetGetLobbyPlayerReady),
        ORVEK_SCRIPT_ROW("int Net_RegisterEntity(uint64)", NetRegisterEntity),
        ORVEK_SCRIPT_ROW("void Net_UnregisterEntity(int)", NetUnregisterEntity),
        ORVEK_SCRIPT_ROW("void Net_RequestOwnership(int)", NetRequestOwnership),
        ORVEK_SCRIPT_ROW("void Net_CallRPC(const string &in, int, const string &in)", NetCallRPC),
        ORVEK_SCRIPT_ROW("void Net_CallRPCAll(const string &in, const string &in)", NetCallRPCAll),
        ORVEK_SCRIPT_ROW("void Net_RegisterRPCHandler(const string &in)", NetRegisterRPCHandler),
    };
    RegisterGlobalFunctions(engine, kFunction, kRows);
}

void FillRPCEventData(EventData& event, uint8_t sender, const uint8_t* data, uint32_t size)
{
    // With size 0 the data pointer is not read, so it may be null then. Otherwise the length
    // decides where the string ends: the three bytes 'a', 0, 'b' give a string of length 3.
    event.SetString("data", size > 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string());
    event.SetInt("sender", sender);
}

void ForwardRPCToScripts(ScriptEventBus* bus, const std::string& eventName, uint8_t sender, const uint8_t* data,
                         uint32_t size)
{
    if (bus == nullptr) {
        return;
    }
    // The event lives on this stack frame and is lent to Send by address, so it is good only for
    // the duration of that call.
    EventData event;
    FillRPCEventData(event, sender, data, size);
    bus->Send(eventName, &event);
}

} // namespace Orvek::Scripting
