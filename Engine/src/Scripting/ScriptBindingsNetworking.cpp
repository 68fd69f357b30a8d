#include "Scripting/ScriptBindingsNetworking.h"

#include <angelscript.h>

#include <string>
#include <unordered_set>

#include "Networking/NetworkSystem.h"
#include "Scripting/ScriptServices.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEvents.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

namespace {


/// Ports 1 to 65535; anything else never reaches the session.
bool IsPort(int port) { return static_cast<unsigned>(port) - 1u <= 65534u; }

bool NetHostGame(int port, const std::string& playerName)
{
    return ActiveScriptServices().network != nullptr && IsPort(port) && ActiveScriptServices().network->HostGame(static_cast<uint16_t>(port), playerName);
}
bool NetJoinGame(const std::string& address, int port, const std::string& playerName)
{
    return ActiveScriptServices().network != nullptr && !address.empty() && IsPort(port) &&
           ActiveScriptServices().network->JoinGame(address, static_cast<uint16_t>(port), playerName);
}
void NetDisconnect()
{
    if (ActiveScriptServices().network != nullptr) {
        ActiveScriptServices().network->Disconnect();
    }
}
bool NetIsConnected() { return ActiveScriptServices().network != nullptr && ActiveScriptServices().network->IsConnected(); }
bool NetIsHost() { return ActiveScriptServices().network != nullptr && ActiveScriptServices().network->GetRole() == Networking::NetworkRole::Host; }
int NetGetRole() { return ActiveScriptServices().network != nullptr ? static_cast<int>(ActiveScriptServices().network->GetRole()) : 0; }
int NetGetLocalPlayerId() { return ActiveScriptServices().network != nullptr ? ActiveScriptServices().network->GetLocalPlayerId() : 255; }
int NetGetPlayerCount() { return ActiveScriptServices().network != nullptr ? ActiveScriptServices().network->GetPlayerCount() : 0; }
float NetGetPing() { return ActiveScriptServices().network != nullptr ? ActiveScriptServices().network->GetPing() : 0.0f; }
float NetGetPacketLoss() { return ActiveScriptServices().network != nullptr ? ActiveScriptServices().network->GetPacketLossPercent() : 0.0f; }
void NetSetReady(bool ready)
{
    if (ActiveScriptServices().network != nullptr) {
        ActiveScriptServices().network->SetReady(ready);
    }
}
int NetGetLobbyPlayerCount() { return ActiveScriptServices().network != nullptr ? static_cast<int>(ActiveScriptServices().network->GetLobby().size()) : 0; }

/// The lobby entry at index, or null for an index outside the lobby.
const Networking::LobbyPlayer* LobbyEntry(int index)
{
    if (ActiveScriptServices().network == nullptr || index < 0 || static_cast<std::size_t>(index) >= ActiveScriptServices().network->GetLobby().size()) {
        return nullptr;
    }
    return &ActiveScriptServices().network->GetLobby()[static_cast<std::size_t>(index)];
}
std::string NetGetLobbyPlayerName(int index)
{
    const Networking::LobbyPlayer* player = LobbyEntry(index);
    return player != nullptr ? player->name : std::string();
}
bool NetGetLobbyPlayerReady(int index)
{
    const Networking::LobbyPlayer* player = LobbyEntry(index);
    return player != nullptr && player->ready;
}

int NetRegisterEntity(uint64_t entity)
{
    return ActiveScriptServices().network != nullptr ? static_cast<int>(ActiveScriptServices().network->RegisterNetworkEntity(entity, ActiveScriptServices().network->GetLocalPlayerId()))
                               : 0;
}
void NetUnregisterEntity(int networkId)
{
    if (ActiveScriptServices().network != nullptr) {
        ActiveScriptServices().network->UnregisterNetworkEntity(static_cast<uint32_t>(networkId));
    }
}
void NetRequestOwnership(int networkId)
{
    if (ActiveScriptServices().network != nullptr) {
        ActiveScriptServices().network->RequestOwnership(static_cast<uint32_t>(networkId));
    }
}

/// The most a script may pass; the session refuses what one datagram cannot carry, with its own error.
constexpr std::size_t kMaxScriptPayload = 65536;

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

void NetCallRPC(const std::string& name, int playerId, const std::string& payload)
{
    if (ActiveScriptServices().network != nullptr && payload.size() <= kMaxScriptPayload) {
        ActiveScriptServices().network->CallRPC(name, static_cast<uint8_t>(playerId), Bytes(payload), static_cast<uint32_t>(payload.size()));
    }
}
void NetCallRPCAll(const std::string& name, const std::string& payload)
{
    if (ActiveScriptServices().network != nullptr && payload.size() <= kMaxScriptPayload) {
        ActiveScriptServices().network->CallRPCAll(name, Bytes(payload), static_cast<uint32_t>(payload.size()));
    }
}

/// Every name a script registered a handler for, for the whole run: at most kMaxHandlerNames.
std::unordered_set<std::string>& HandlerNames()
{
    static std::unordered_set<std::string> sNames;
    return sNames;
}
constexpr std::size_t kMaxHandlerNames = 64;

void NetRegisterRPCHandler(const std::string& name)
{
    if (ActiveScriptServices().network == nullptr) {
        return;
    }
    std::unordered_set<std::string>& names = HandlerNames();
    if (names.contains(name) || names.size() >= kMaxHandlerNames) {
        return;
    }
    names.insert(name);
    ActiveScriptServices().network->RegisterRPC(
        name,
        [event = "__rpc_" + name](uint8_t sender, const uint8_t* data, uint32_t size) {
            ForwardRPCToScripts(event, sender, data, size);
        },
        false);
}

constexpr EnumValueRow kRoles[] = {{"None", 0}, {"Host", 1}, {"Client", 2}};

} // namespace

void RegisterNetworkBindings(asIScriptEngine* engine)
{
    constexpr const char* kFunction = "Orvek::Scripting::RegisterNetworkBindings";
    static const EnumRow kEnums[] = {ORVEK_SCRIPT_ENUM("NetworkRole", kRoles)};
    RegisterEnums(engine, kFunction, kEnums);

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
    event.SetString("data", size > 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string());
    event.SetInt("sender", sender);
}

void ForwardRPCToScripts(const std::string& eventName, uint8_t sender, const uint8_t* data, uint32_t size)
{
    ScriptEventBus* bus = ActiveScriptServices().eventBus;
    if (bus == nullptr) {
        return;
    }
    EventData event;
    FillRPCEventData(event, sender, data, size);
    bus->Send(eventName, &event);
}

} // namespace Orvek::Scripting
