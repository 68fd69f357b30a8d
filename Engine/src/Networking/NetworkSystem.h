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
#include "ECS/Entity.h"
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

namespace Orvek::ECS {
class World;
}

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
/// channel, replication and the procedure table) reach the wire only through the narrow senders it implements.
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

    /// The running game's World (not owned), for the replicated entities.
    void SetWorld(ECS::World* world) { m_Replication.SetWorld(world); }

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
    const std::vector<PendingReliable>& GetReliableOutbox() const { return m_Reliable.GetOutbox(); }
    /// Datagrams refused for reason since the last host or join.
    uint32_t GetDropCount(DropReason reason) const { return m_Security.GetDropCount(reason); }
    /// The record of a verified peer's address, or null.
    const SenderRecord* FindSenderRecord(const NetAddress& address) const
    {
        return m_Security.FindSenderRecord(address);
    }
    std::size_t GetSenderRecordCount() const { return m_Security.GetSenderRecordCount(); }
    /// Strangers with a rate limiter now (at most kMaxUnknownSenders).
    std::size_t GetUnknownSenderCount() const { return m_Security.GetUnknownSenderCount(); }
    /// The local key pair's public half: the host's, or a client's for this join.
    const std::array<uint8_t, kPublicKeySize>& GetPublicKey() const { return m_Security.GetKeyPair().publicKey; }

    static constexpr std::size_t kMaxUnknownSenders = SessionSecurity::kMaxUnknownSenders;
    static constexpr std::size_t kMaxSenderRecords = SessionSecurity::kMaxSenderRecords;

    // Replicated entities. Snapshots go from an entity's owner to its peers; the host announces what it registers.

    /// Gives entity a network id owned by owner (the same id again for an entity registered already); the host
    /// announces it to every client. 0 on a client, which takes its ids from the host.
    uint32_t RegisterNetworkEntity(ECS::Entity entity, uint8_t owner) override
    {
        return m_Replication.Register(entity, owner, m_Role, m_LocalPlayerId);
    }
    /// Forgets the id (the host tells the clients to destroy theirs); the entity stays in the World.
    void UnregisterNetworkEntity(uint32_t networkId) override { m_Replication.Unregister(networkId, m_Role); }
    /// A client asks the host, reliably, to own the entity; nothing elsewhere.
    void RequestOwnership(uint32_t networkId) override;
    /// Sends the changed transforms of the locally owned entities that are due, and now and then each one's whole
    /// transform; from Update at each snapshot tick.
    void SendSnapshots() { m_Replication.SendSnapshots(m_Config.syncRate, m_SnapshotCounter, m_Clock); }
    /// Moves every remote entity to where its snapshots put it interpDelay seconds ago; from Update every frame.
    void InterpolateRemoteEntities() { m_Replication.Interpolate(m_Clock - m_Config.interpDelay); }
    /// The World's entities were replaced (ids start again at 1): the replication tables name none of them now.
    void OnWorldReplaced() { m_Replication.Clear(); }
    /// The entity of a network id, or kNullEntity.
    ECS::Entity FindNetworkEntity(uint32_t networkId) const { return m_Replication.Find(networkId); }
    /// The network id of an entity, or 0.
    uint32_t GetNetworkId(ECS::Entity entity) const { return m_Replication.GetNetworkId(entity); }
    /// The snapshots buffered for a network id, or null.
    const SnapshotBuffer* FindSnapshotBuffer(uint32_t networkId) const
    {
        return m_Replication.FindSnapshotBuffer(networkId);
    }
    std::size_t GetNetworkEntityCount() const { return m_Replication.GetCount(); }

    // Remote procedure calls, named by the hash of their names; handlers run inside Update.

    /// Registers handler under name, replacing that name's; refused (logged) when another name has its hash.
    void RegisterRPC(const std::string& name, RPCHandler handler, bool reliable) override
    {
        m_RPCs.Register(name, std::move(handler), reliable);
    }
    /// Calls name on player target (a client's call goes through the host); refused (logged) above the budget.
    void CallRPC(const std::string& name, uint8_t target, const uint8_t* data, uint32_t size) override
    {
        m_RPCs.Call(name, target, data, size);
    }
    /// Calls name on every other player; refused (logged) above the budget.
    void CallRPCAll(const std::string& name, const uint8_t* data, uint32_t size) override
    {
        m_RPCs.CallAll(name, data, size);
    }
    /// The most data one call carries: what one datagram's payload holds less the call's own fields, and less
    /// a reliable envelope's when reliable.
    static constexpr uint32_t MaxRPCDataSize(bool reliable) { return RPCTable::MaxDataSize(reliable); }

    /// The longest payload one datagram carries: a receiver's buffer less the header and the trailer.
    static constexpr uint32_t kMaxPayloadSize = RPCTable::kMaxPayloadSize;
    /// Hash, target and data size in front of a call's data.
    static constexpr uint32_t kRPCHeaderSize = RPCTable::kHeaderSize;
    /// Reliable sequence and inner type in front of an enveloped message.
    static constexpr uint32_t kEnvelopeHeaderSize = RPCTable::kEnvelopeHeaderSize;

    /// Sends one datagram of type with payload to to; the datagram's length, or 0 when the payload does not fit in
    /// a receiver's buffer.
    uint32_t SendPacket(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size);
    /// Sends a message that is sent again until acknowledged (at most 1024 wait).
    void SendReliable(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size)
    {
        m_Reliable.Send(to, type, payload, size, m_Clock);
    }

private:
    /// A join request's fields.
    struct JoinRequest {
        std::string name;
        const uint8_t* publicKey = nullptr;
        const uint8_t* cookie = nullptr; ///< null without one
    };

    // The narrow senders of the parts (NetworkRouting.cpp).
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
    /// Counts a refusal; true when its warning is due, with the number held back since the last one.
    bool CountDrop(DropReason reason, uint32_t& heldBefore)
    {
        return m_Security.CountDrop(reason, m_Clock, heldBefore);
    }
    void CountDrop(DropReason reason) { m_Security.CountDrop(reason); }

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
