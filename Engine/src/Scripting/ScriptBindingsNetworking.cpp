#include "Scripting/ScriptBindingsNetworking.h"

#include <angelscript.h>

#include <string>
#include <unordered_set>

#include "Networking/NetworkSystem.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEvents.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

namespace {

Networking::NetworkSystem* sNetwork = nullptr;

/// Ports 1 to 65535; anything else never reaches the session.
bool IsPort(int port) { return static_cast<unsigned>(port) - 1u <= 65534u; }

bool NetHostGame(int port, const std::string& playerName)
{
    return sNetwork != nullptr && IsPort(port) && sNetwork->HostGame(static_cast<uint16_t>(port), playerName);
}
bool NetJoinGame(const std::string& address, int port, const std::string& playerName)
{
    return sNetwork != nullptr && !address.empty() && IsPort(port) &&
           sNetwork->JoinGame(address, static_cast<uint16_t>(port), playerName);
}
void NetDisconnect()
{
    if (sNetwork != nullptr) {
        sNetwork->Disconnect();
    }
}
bool NetIsConnected() { return sNetwork != nullptr && sNetwork->IsConnected(); }
bool NetIsHost() { return sNetwork != nullptr && sNetwork->GetRole() == Networking::NetworkRole::Host; }
int NetGetRole() { return sNetwork != nullptr ? static_cast<int>(sNetwork->GetRole()) : 0; }
int NetGetLocalPlayerId() { return sNetwork != nullptr ? sNetwork->GetLocalPlayerId() : 255; }
int NetGetPlayerCount() { return sNetwork != nullptr ? sNetwork->GetPlayerCount() : 0; }
float NetGetPing() { return sNetwork != nullptr ? sNetwork->GetPing() : 0.0f; }
float NetGetPacketLoss() { return sNetwork != nullptr ? sNetwork->GetPacketLossPercent() : 0.0f; }
void NetSetReady(bool ready)
{
    if (sNetwork != nullptr) {
        sNetwork->SetReady(ready);
    }
}
int NetGetLobbyPlayerCount() { return sNetwork != nullptr ? static_cast<int>(sNetwork->GetLobby().size()) : 0; }

/// The lobby entry at index, or null for an index outside the lobby.
const Networking::LobbyPlayer* LobbyEntry(int index)
{
    if (sNetwork == nullptr || index < 0 || static_cast<std::size_t>(index) >= sNetwork->GetLobby().size()) {
        return nullptr;
    }
    return &sNetwork->GetLobby()[static_cast<std::size_t>(index)];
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
    return sNetwork != nullptr ? static_cast<int>(sNetwork->RegisterNetworkEntity(entity, sNetwork->GetLocalPlayerId()))
                               : 0;
}
void NetUnregisterEntity(int networkId)
{
    if (sNetwork != nullptr) {
        sNetwork->UnregisterNetworkEntity(static_cast<uint32_t>(networkId));
    }
}
void NetRequestOwnership(int networkId)
{
    if (sNetwork != nullptr) {
        sNetwork->RequestOwnership(static_cast<uint32_t>(networkId));
    }
}

/// The most a script may pass; the session refuses what one datagram cannot carry, with its own error.
constexpr std::size_t kMaxScriptPayload = 65536;

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

void NetCallRPC(const std::string& name, int playerId, const std::string& payload)
{
    if (sNetwork != nullptr && payload.size() <= kMaxScriptPayload) {
        sNetwork->CallRPC(name, static_cast<uint8_t>(playerId), Bytes(payload), static_cast<uint32_t>(payload.size()));
    }
}
void NetCallRPCAll(const std::string& name, const std::string& payload)
{
    if (sNetwork != nullptr && payload.size() <= kMaxScriptPayload) {
        sNetwork->CallRPCAll(name, Bytes(payload), static_cast<uint32_t>(payload.size()));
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
    if (sNetwork == nullptr) {
        return;
    }
    std::unordered_set<std::string>& names = HandlerNames();
    if (names.contains(name) || names.size() >= kMaxHandlerNames) {
        return;
    }
    names.insert(name);
    sNetwork->RegisterRPC(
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

void SetNetworkContext(Networking::NetworkSystem* network) { sNetwork = network; }

void FillRPCEventData(EventData& event, uint8_t sender, const uint8_t* data, uint32_t size)
{
    event.SetString("data", size > 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string());
    event.SetInt("sender", sender);
}

void ForwardRPCToScripts(const std::string& eventName, uint8_t sender, const uint8_t* data, uint32_t size)
{
    ScriptEventBus* bus = GetEventBusContext();
    if (bus == nullptr) {
        return;
    }
    EventData event;
    FillRPCEventData(event, sender, data, size);
    bus->Send(eventName, &event);
}

} // namespace Orvek::Scripting
