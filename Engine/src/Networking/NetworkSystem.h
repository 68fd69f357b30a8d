#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Networking/NetworkConfig.h"
#include "Networking/NetworkSerializer.h"
#include "Networking/NetworkTransport.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Networking {

enum class NetworkRole : uint8_t { None = 0, Host = 1, Client = 2 };

enum class PeerState : uint8_t { Disconnected = 0, Connecting = 1, Connected = 2 };

/// One remote endpoint: a host's client, or a client's host. Times are seconds of the session clock.
struct NetworkPeer {
    NetAddress address; ///< identifies the peer
    PeerState state = PeerState::Disconnected;
    uint8_t playerId = 0; ///< a client's host peer has 255 until accepted, then 0
    std::string name;
    float lastReceiveTime = 0.0f;
    float lastSendTime = 0.0f;
    float roundTripTime = 0.0f;  ///< smoothed, seconds
    uint16_t localSequence = 0;  ///< sequence of the next datagram to it
    uint16_t remoteSequence = 0; ///< newest sequence received from it
    uint32_t receivedBits = 0;   ///< bit k: sequence remoteSequence - k arrived
    uint32_t packetsSent = 0;
    float packetLoss = 0.0f;            ///< smoothed, 0 to 1
    std::array<float, 128> sendTimes{}; ///< clock at the send of each sequence, by sequence mod 128
};

/// One line of the lobby: the host's own entry first, then each admitted client.
struct LobbyPlayer {
    uint8_t playerId = 0;
    std::string name;
    bool ready = false;
    bool isHost = false;
};

/// A message sent again every 0.2 s until a datagram that carried it is acknowledged, at most 10 more times.
struct PendingReliable {
    uint16_t reliableSequence = 0; ///< sequence of the latest datagram that carried it
    float lastSendTime = 0.0f;
    uint32_t retries = 0;
    std::vector<uint8_t> message; ///< type byte, then the payload
    NetAddress destination;
};

/// Makes the transport of the first host or join; null when the platform has none.
using TransportFactory = std::function<std::unique_ptr<INetworkTransport>()>;

/// The running game's multiplayer session: one host and its clients in a star over UDP, with player ids, a lobby
/// with ready flags, pings, time-outs and reliable messages. Main thread only; Update never blocks. Destroying it
/// sends nothing: the peers of a running session notice the silence.
class NetworkSystem {
public:
    /// A session over UDP sockets.
    NetworkSystem();
    /// A session over the transports makeTransport makes.
    explicit NetworkSystem(TransportFactory makeTransport);
    ~NetworkSystem();
    NetworkSystem(const NetworkSystem&) = delete;
    NetworkSystem& operator=(const NetworkSystem&) = delete;

    /// The running game's World (not owned), for the replicated entities.
    void SetWorld(ECS::World* world) { m_World = world; }

    /// Starts hosting on port as name; false (logged) while a session runs or when the port cannot be bound.
    bool HostGame(uint16_t port, const std::string& playerName);
    /// Binds a free port and asks the host at address (dotted IPv4; anything else is 0.0.0.0) to admit name.
    bool JoinGame(const std::string& address, uint16_t port, const std::string& playerName);
    /// Tells every connected peer and ends the session; nothing in role None.
    void Disconnect();
    /// Advances the session clock by dt seconds: receives, pings, time-outs and resends.
    void Update(float dt);

    bool IsConnected() const;
    /// Milliseconds: a client's round-trip time to its host, a host's mean over its connected clients; 0 without.
    float GetPing() const;
    /// Sets the local lobby entry's ready flag and tells the others.
    void SetReady(bool ready);

    NetworkRole GetRole() const { return m_Role; }
    uint8_t GetLocalPlayerId() const { return m_LocalPlayerId; }
    const std::vector<LobbyPlayer>& GetLobby() const { return m_Lobby; }
    const std::vector<NetworkPeer>& GetPeers() const { return m_Peers; }
    /// The local player and the connected peers; 0 in role None.
    int GetPlayerCount() const;
    /// A client's loss towards its host in percent; 0 otherwise.
    float GetPacketLossPercent() const;
    /// The settings every host and join loads into.
    NetworkConfig& GetConfig() { return m_Config; }
    /// Bytes of whole datagrams since the last statistics second.
    uint32_t GetBytesReceived() const { return m_BytesReceived; }
    const std::vector<PendingReliable>& GetReliableOutbox() const { return m_ReliableOutbox; }

    /// Sends one datagram of type with payload to to; the datagram's length, or 0 when the payload does not fit in
    /// a receiver's buffer.
    uint32_t SendPacket(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size);
    /// Sends a message that is sent again until acknowledged (at most 1024 wait).
    void SendReliable(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size);

private:
    /// Warnings about junk datagrams, each kind written at most once a second.
    struct WarnThrottle {
        float lastTime = -1.0f;
        uint32_t held = 0;
    };
    enum class JunkKind : uint8_t { SizeMismatch, InvalidType, TooSmall, Count };

    bool OpenTransport(uint16_t port, const char* failure);
    void AddPeer(NetworkPeer peer);
    void ErasePeer(std::size_t index);
    void ClearPeers();
    NetworkPeer* FindPeer(const NetAddress& address);
    NetworkPeer* FindConnectedPeer(const NetAddress& address);
    bool HeldBack(JunkKind kind, uint32_t& heldBefore);

    /// SendPacket to the peer at to, already looked up (null: none).
    uint32_t SendPacketTo(NetworkPeer* peer, const NetAddress& to, NetMessageType type, const uint8_t* payload,
                          std::size_t size);
    void HandlePacket(const NetAddress& from, const uint8_t* data, uint32_t length);
    /// A message from the type check on, also the inner message of a reliable envelope; peer is the sender's.
    void HandleMessage(NetworkPeer* peer, const NetAddress& from, uint8_t type, const uint8_t* payload, uint32_t size);
    /// Drops the reliable messages to from that the header acknowledges.
    void AcknowledgeReliable(const NetAddress& from, const PacketHeader& header);
    void HandleConnectionRequest(const NetAddress& from, const uint8_t* payload, uint32_t size);
    void HandleConnectionAccept(const uint8_t* payload, uint32_t size);
    void HandleConnectionReject(const uint8_t* payload, uint32_t size);
    void HandleDisconnect(const NetAddress& from);
    void HandleLobbyReady(const NetAddress& from, const uint8_t* payload, uint32_t size);
    void HandleLobbyState(const uint8_t* payload, uint32_t size);
    void BroadcastLobbyState();
    /// Removes a host's client with its lobby entry and tells the others.
    void RemoveClient(std::size_t index);
    void SendPacketToAll(NetMessageType type, const uint8_t* payload, std::size_t size, uint8_t excludedId);
    void SendPings(float dt);
    void CheckTimeouts();
    void UpdateReliableMessages();
    void SendEnvelope(const PendingReliable& record);

    TransportFactory m_MakeTransport;
    [[maybe_unused]] ECS::World* m_World = nullptr;
    NetworkRole m_Role = NetworkRole::None;
    uint8_t m_LocalPlayerId = 255;
    std::string m_LocalName;
    NetworkConfig m_Config;
    std::unique_ptr<INetworkTransport> m_Transport;
    float m_Clock = 0.0f;
    float m_LastRequestTime = 0.0f; ///< when a joining client last asked its host
    uint32_t m_SnapshotCounter = 0;
    std::vector<NetworkPeer> m_Peers;
    /// m_Peers' addresses as numbers, in the same order: every datagram's look-up scans these, not the large
    /// records.
    std::vector<uint64_t> m_PeerKeys;
    std::vector<LobbyPlayer> m_Lobby;
    std::vector<PendingReliable> m_ReliableOutbox;
    float m_SnapshotTimer = 0.0f;
    float m_PingTimer = 0.0f;
    uint32_t m_BytesSent = 0;
    uint32_t m_BytesReceived = 0;
    float m_StatisticsTimer = 0.0f;
    float m_KilobytesSent = 0.0f;
    float m_KilobytesReceived = 0.0f;
    std::array<uint8_t, kMaxDatagramSize> m_SendBuffer{}; ///< every datagram is written here
    std::vector<uint8_t> m_PayloadBuffer;                 ///< payloads the session builds itself
    std::vector<uint8_t> m_EnvelopeBuffer;
    std::array<WarnThrottle, static_cast<std::size_t>(JunkKind::Count)> m_Throttles{};
};

} // namespace Orvek::Networking
