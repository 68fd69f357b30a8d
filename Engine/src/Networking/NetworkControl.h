#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Networking/NetworkRole.h"

namespace Orvek::Networking {

/// One line of the lobby: the host's own entry first, then each admitted client.
struct LobbyPlayer {
    uint8_t playerId = 0;
    std::string name;
    bool ready = false;
    bool isHost = false;
};

/// The multiplayer session as game code drives it: host, join and leave, and the lobby. Its replicated entities
/// and remote procedures have faces of their own, INetworkEntityControl and IRPCControl, which its parts
/// implement. Its owner keeps the clock, the transport, the configuration and the defences to itself.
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
};

} // namespace Orvek::Networking
