#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ECS/Entity.h"
#include "Networking/NetworkRole.h"
#include "Networking/RPCTable.h"

namespace Orvek::Networking {

/// One line of the lobby: the host's own entry first, then each admitted client.
struct LobbyPlayer {
    uint8_t playerId = 0;
    std::string name;
    bool ready = false;
    bool isHost = false;
};

/// The multiplayer session as game code drives it: host, join and leave, the lobby, replicated entities and
/// remote procedures. Its owner keeps the clock, the transport, the configuration and the defences to itself.
class INetworkControl {
public:
    virtual ~INetworkControl() = default;

    /// Starts hosting on port as name; false (logged) while a session runs or when the port cannot be bound.
    virtual bool HostGame(uint16_t port, const std::string& playerName) = 0;
    /// Asks the host at address (dotted IPv4) to admit name.
    virtual bool JoinGame(const std::string& address, uint16_t port, const std::string& playerName) = 0;
    /// Tells every connected peer and ends the session; nothing without one.
    virtual void Disconnect() = 0;

    virtual bool IsConnected() const = 0;
    /// Milliseconds: a client's round-trip time to its host, a host's mean over its clients; 0 without.
    virtual float GetPing() const = 0;
    /// Sets the local lobby entry's ready flag and tells the others.
    virtual void SetReady(bool ready) = 0;
    virtual NetworkRole GetRole() const = 0;
    virtual uint8_t GetLocalPlayerId() const = 0;
    virtual const std::vector<LobbyPlayer>& GetLobby() const = 0;
    /// The local player and the connected peers; 0 without a session.
    virtual int GetPlayerCount() const = 0;
    /// A client's loss towards its host in percent; 0 otherwise.
    virtual float GetPacketLossPercent() const = 0;

    /// Gives entity a network id owned by owner; 0 on a client, which takes its ids from the host.
    virtual uint32_t RegisterNetworkEntity(ECS::Entity entity, uint8_t owner) = 0;
    /// Forgets the id; the entity stays in the World.
    virtual void UnregisterNetworkEntity(uint32_t networkId) = 0;
    /// A client asks the host, reliably, to own the entity; nothing elsewhere.
    virtual void RequestOwnership(uint32_t networkId) = 0;

    /// Registers handler under name, replacing that name's; handlers run inside the session's update.
    virtual void RegisterRPC(const std::string& name, RPCHandler handler, bool reliable) = 0;
    /// Calls name on player target (a client's call goes through the host).
    virtual void CallRPC(const std::string& name, uint8_t target, const uint8_t* data, uint32_t size) = 0;
    /// Calls name on every other player.
    virtual void CallRPCAll(const std::string& name, const uint8_t* data, uint32_t size) = 0;
};

} // namespace Orvek::Networking
