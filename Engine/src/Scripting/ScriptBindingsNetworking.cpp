#include "Scripting/ScriptBindingsNetworking.h"

#include <angelscript.h>

#include <string>

#include "Networking/NetworkSystem.h"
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
    };
    RegisterGlobalFunctions(engine, kFunction, kRows);
}

void SetNetworkContext(Networking::NetworkSystem* network) { sNetwork = network; }

} // namespace Orvek::Scripting
