#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/TokenBucket.h"
#include "Networking/DatagramSender.h"
#include "Networking/EntityReplication.h"
#include "Networking/NetworkConfig.h"
#include "Networking/NetworkControl.h"
#include "Networking/NetworkRole.h"
#include "Networking/NetworkSecurity.h"
#include "Networking/NetworkSerializer.h"
#include "Networking/NetworkTransport.h"
#include "Networking/RPCTable.h"
#include "Networking/ReliableChannel.h"
#include "Networking/SessionSecurity.h"

namespace Orvek::Networking {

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
    TokenBucket packetBucket;
    TokenBucket byteBucket;
    ReplayWindow replay;                             ///< the auth sequences received from it
    uint32_t authSendSequence = 0;                   ///< auth sequence of the next authenticated datagram to it
    HmacKey sendKey;                                 ///< tags every datagram to it; unset until the key exchange
    HmacKey receiveKey;                              ///< checks every datagram from it
    std::array<uint8_t, kPublicKeySize> publicKey{}; ///< a host's client: the key it joined with
    float lastOwnershipRequestTime = -1.0f;          ///< a host's client: clock at its last ownership request
    bool ackOwed = false; ///< a reliable message came from it since the last datagram to it, which acknowledges it
};

/// Makes the transport of the first host or join; null when the platform has none.
using TransportFactory = std::function<std::unique_ptr<INetworkTransport>()>;

/// The running game's multiplayer session: one host and its clients in a star over UDP, with player ids, a lobby
/// with ready flags, pings, time-outs and reliable messages. Main thread only; Update never blocks. Destroying it
/// sends nothing: the peers of a running session notice the silence. Its parts (the defences, the reliable
/// channel, replication and the procedure table) reach the wire only through the narrow senders it implements,
/// and it hands the parts themselves to whoever needs one rather than speaking for them.
class NetworkSystem final : public INetworkControl,
                            private IDatagramSender,
                            private IRPCSender,
                            private IReplicationSender {
public:
    /// A session over UDP sockets.
    NetworkSystem();
    /// A session over the transports makeTransport makes, with the system's random generator.
    explicit NetworkSystem(TransportFactory makeTransport);
    /// A session whose keys come from random.
    NetworkSystem(TransportFactory makeTransport, SecureRandomSource random);
    ~NetworkSystem() override;
    NetworkSystem(const NetworkSystem&) = delete;
    NetworkSystem& operator=(const NetworkSystem&) = delete;

    /// Starts hosting on port as name; false (logged) while a session runs or when the port cannot be bound.
    bool HostGame(uint16_t port, const std::string& playerName) override;
    /// Binds a free port and asks the host at address (dotted IPv4; anything else is 0.0.0.0) to admit name.
    bool JoinGame(const std::string& address, uint16_t port, const std::string& playerName) override;
    /// Tells every connected peer and ends the session; nothing in role None.
    void Disconnect() override;
    /// Advances the session clock by dt seconds: receives, pings, time-outs and resends.
    void Update(float dt);

    bool IsConnected() const override;
    /// Milliseconds: a client's round-trip time to its host, a host's mean over its connected clients; 0 without.
    float GetPing() const override;
    /// Sets the local lobby entry's ready flag and tells the others.
    void SetReady(bool ready) override;

    NetworkRole GetRole() const override { return m_Role; }
    uint8_t GetLocalPlayerId() const override { return m_LocalPlayerId; }
    const std::vector<LobbyPlayer>& GetLobby() const override { return m_Lobby; }
    const std::vector<NetworkPeer>& GetPeers() const { return m_Peers; }
    /// The local player and the connected peers; 0 in role None.
    int GetPlayerCount() const override;
    /// A client's loss towards its host in percent; 0 otherwise.
    float GetPacketLossPercent() const override;
    /// The settings every host and join loads into.
    NetworkConfig& GetConfig() { return m_Config; }
    /// Bytes of whole datagrams since the last statistics second.
    uint32_t GetBytesReceived() const { return m_BytesReceived; }
    /// Seconds of Update since the last host or join (0 before the first): the clock the parts are handed.
    float GetClock() const { return m_Clock; }

    /// Sends one datagram of type with payload to to; the datagram's length, or 0 when the payload does not fit in
    /// a receiver's buffer.
    uint32_t SendPacket(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size);

    // The parts, handed to whoever needs one: the session does not speak for them. Each is made with the system
    // and lives as long as it does.

    /// The defences: refusal counters, sender records and bans, the local key pair.
    const SessionSecurity& GetSecurity() const { return m_Security; }
    /// The reliable messages, sent and resent at the session clock (GetClock), their outbox.
    ReliableChannel& GetReliable() { return m_Reliable; }
    const ReliableChannel& GetReliable() const { return m_Reliable; }
    /// The replicated entities: what game code registers (INetworkEntityControl), the World they live in, what
    /// the snapshots buffered. Update sends the snapshots and interpolates at the session's rate and delay.
    EntityReplication& GetReplication() { return m_Replication; }
    const EntityReplication& GetReplication() const { return m_Replication; }
    /// The remote procedures as game code registers and calls them, named by the hash of their names; handlers
    /// run inside Update.
    IRPCControl& GetRPCs() { return m_RPCs; }

private:
    /// A join request's fields.
    struct JoinRequest {
        std::string name;
        const uint8_t* publicKey = nullptr;
        const uint8_t* cookie = nullptr; ///< null without one
    };

    // The narrow senders of the parts (NetworkRouting.cpp); replication reads the role and the local player id too.
    uint32_t SendDatagram(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size) override;
    std::optional<uint16_t> NextSequence(const NetAddress& to) const override;
    void SendCall(uint8_t player, const uint8_t* payload, std::size_t size, bool reliable) override;
    void SendCallToAll(const uint8_t* payload, std::size_t size, bool reliable) override;
    void RelayCall(uint8_t player, uint8_t sender, const uint8_t* payload, std::size_t size) override;
    void SendToPlayer(uint8_t player, NetMessageType type, const uint8_t* payload, std::size_t size) override;
    void SendToAll(NetMessageType type, const uint8_t* payload, std::size_t size) override;
    void SendReliableToHost(NetMessageType type, const uint8_t* payload, std::size_t size) override;
    bool SendReliableToPlayer(uint8_t player, NetMessageType type, const uint8_t* payload, std::size_t size) override;
    std::size_t PendingReliableTo(uint8_t player) const override;
    bool HasConnectedPeer() const override;
    /// The connected peer of player, or null.
    NetworkPeer* FindPlayer(uint8_t player);
    const NetworkPeer* FindPlayer(uint8_t player) const;

    bool OpenTransport(uint16_t port, const char* failure);
    /// Gives up a host or join that cannot make its keys: no session runs without them.
    bool AbandonStart();
    /// The session's clock, counters and timers as a host or join starts them.
    void StartSession(NetworkRole role, uint8_t localPlayerId, const std::string& playerName);
    void AddPeer(NetworkPeer peer);
    void ErasePeer(std::size_t index);
    void ClearPeers();
    NetworkPeer* FindPeer(const NetAddress& address);
    const NetworkPeer* FindPeer(const NetAddress& address) const;
    NetworkPeer* FindConnectedPeer(const NetAddress& address);

    // Key exchange (NetworkKeyExchange.cpp).
    void SendConnectionRequest();
    void HandleSessionKeyExchange(const uint8_t* data, uint32_t length);
    bool ReadJoinRequest(const uint8_t* data, uint32_t length, JoinRequest& request) const;
    /// A datagram from an address without a peer: only a join request goes on.
    void HandleStranger(const NetAddress& from, const uint8_t* data, uint32_t length);
    /// A join request under a connected peer's address: its accept again when the key is the peer's.
    void HandleRepeatedRequest(NetworkPeer& peer, const uint8_t* data, uint32_t length);
    /// Charges a verified peer one violation. It may end the peer's session or ours: callers touch nothing after.
    void RecordViolation(const NetAddress& address, const char* reason);

    /// SendPacket to the peer at to, already looked up (null: none).
    uint32_t SendPacketTo(NetworkPeer* peer, const NetAddress& to, NetMessageType type, const uint8_t* payload,
                          std::size_t size);
    /// SendPacketTo with senderId in the header: the host's relays name the player who made the call.
    uint32_t SendPacketAs(NetworkPeer* peer, const NetAddress& to, NetMessageType type, const uint8_t* payload,
                          std::size_t size, uint8_t senderId);
    void SendPacketToAll(NetMessageType type, const uint8_t* payload, std::size_t size, uint8_t excludedId);

    // Dispatch (NetworkDispatch.cpp).
    void HandlePacket(const NetAddress& from, const uint8_t* data, uint32_t length);
    /// The type and minimum-size checks; a failure charges the verified sender. False to drop.
    bool CheckMessage(NetworkPeer& peer, uint8_t type, uint32_t size);
    /// Hands a checked message to its handler, also the inner message of a reliable envelope. sender is the
    /// verified sender's player id: a host's peer's own, the header's on a client.
    void HandleMessage(NetworkPeer& peer, const NetAddress& from, uint8_t sender, uint8_t type, const uint8_t* payload,
                       uint32_t size);
    /// A host lets a player's ownership request through at most every half second; false (charged) to drop.
    bool OwnershipRequestDue(NetworkPeer& peer);

    // Joins, leaves and the lobby.
    /// Admits or refuses a joiner whose cookie held, under the keys derived for it.
    void HandleConnectionRequest(const NetAddress& from, const JoinRequest& request, const SessionKeys& keys);
    void HandleConnectionAccept(const uint8_t* payload, uint32_t size);
    void HandleConnectionReject(const uint8_t* payload, uint32_t size);
    void HandleDisconnect(const NetAddress& from);
    void HandleLobbyReady(const NetAddress& from, const uint8_t* payload, uint32_t size);
    void HandleLobbyState(const uint8_t* payload, uint32_t size);
    void BroadcastLobbyState();
    /// Removes a host's client with its lobby entry and tells the others.
    void RemoveClient(std::size_t index);
    void SendPings(float dt);
    void CheckTimeouts();
    /// A Pong to each peer owed an acknowledgement that nothing sent this frame carried.
    void SendOwedAcknowledgements();

    /// The player id of nobody: a joining client's own, and the exclusion of no one.
    static constexpr uint8_t kNoPlayerId = 255;

    TransportFactory m_MakeTransport;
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
    float m_SnapshotTimer = 0.0f;
    float m_PingTimer = 0.0f;
    uint32_t m_BytesSent = 0;
    uint32_t m_BytesReceived = 0;
    float m_StatisticsTimer = 0.0f;
    float m_KilobytesSent = 0.0f;
    float m_KilobytesReceived = 0.0f;
    std::array<uint8_t, kMaxDatagramSize> m_SendBuffer{}; ///< every datagram is written here
    std::vector<uint8_t> m_PayloadBuffer;                 ///< payloads the session builds itself

    SessionSecurity m_Security;
    ReliableChannel m_Reliable;
    EntityReplication m_Replication;
    RPCTable m_RPCs;
};

} // namespace Orvek::Networking
