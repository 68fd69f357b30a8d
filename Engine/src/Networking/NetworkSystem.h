#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ECS/Entity.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Networking/NetworkConfig.h"
#include "Networking/NetworkSecurity.h"
#include "Networking/NetworkSerializer.h"
#include "Networking/NetworkTransport.h"
#include "Networking/TokenBucket.h"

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
    TokenBucket packetBucket;
    TokenBucket byteBucket;
    ReplayWindow replay;                             ///< the auth sequences received from it
    uint32_t authSendSequence = 0;                   ///< auth sequence of the next authenticated datagram to it
    HmacKey sendKey;                                 ///< tags every datagram to it; unset until the key exchange
    HmacKey receiveKey;                              ///< checks every datagram from it
    std::array<uint8_t, kPublicKeySize> publicKey{}; ///< a host's client: the key it joined with
    float lastOwnershipRequestTime = -1.0f;          ///< a host's client: clock at its last ownership request
};

/// Why a datagram was refused: each reason has its own counter.
enum class DropReason : uint8_t {
    SizeMismatch,         ///< payloadSize is not what follows the header
    InvalidType,          ///< type 0 or above 21
    TooSmall,             ///< payload under the type's minimum
    TagTooShort,          ///< no room for an auth trailer
    TagMismatch,          ///< the tag does not verify under the sender's key
    Replay,               ///< an auth sequence seen already or older than the window
    Banned,               ///< from a banned address
    RateLimited,          ///< over the sender's packet or byte budget
    NotFromHost,          ///< a client's datagram from anyone but its host
    Unauthenticated,      ///< no key for the sender: a stranger's datagram that is no join request, a host's before the
                          ///< key exchange
    BadRequest,           ///< a join request without a name and a public key
    LowOrderKey,          ///< a public key whose shared secret is zero
    KeyExchangeIgnored,   ///< a key message that answers no request of ours, or comes after the join
    PeerRequest,          ///< a join request under a player's address with another key
    OwnershipRateLimited, ///< an ownership request within half a second of the player's last
    Count
};

/// What the session holds against a verified peer's address: its violations and its ban.
struct SenderRecord {
    NetAddress address;
    uint32_t violationCount = 0;
    float windowStart = 0.0f;
    float lastViolationTime = 0.0f;
    float banUntil = 0.0f; ///< 0 when never banned
};

/// A sender with no peer: the buckets that bound what it may send before it joins.
struct UnknownSenderLimiter {
    NetAddress address;
    TokenBucket packetBucket;
    TokenBucket byteBucket;
    float lastSeen = 0.0f;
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

/// One received transform of a remote entity, with the clock at its arrival.
struct BufferedSnapshot {
    Math::Vector3 position;
    Math::Quaternion rotation;
    Math::Vector3 scale{1.0f, 1.0f, 1.0f};
    float receiveTime = 0.0f;
};

/// The last four snapshots of a remote entity, oldest first from writeIndex - count.
struct SnapshotBuffer {
    std::array<BufferedSnapshot, 4> entries{};
    uint8_t writeIndex = 0; ///< slot of the next entry
    uint8_t count = 0;      ///< 0 to 4
    ECS::Entity entity = ECS::kNullEntity;

    const BufferedSnapshot& Newest() const { return entries[(writeIndex + 3) % 4]; }
};

/// Runs a remote procedure: the caller's player id and its data, valid only during the call.
using RPCHandler = std::function<void(uint8_t sender, const uint8_t* data, uint32_t size)>;

/// A procedure registered under its name's hash.
struct RPCEntry {
    std::string name;
    uint32_t hash = 0;
    RPCHandler handler;
    bool reliable = false; ///< calls of it go through the reliable outbox
};

/// The 32-bit hash a procedure's name travels as: FNV-1a over its bytes, each taken as a signed byte.
uint32_t RPCNameHash(const std::string& name);

/// Makes the transport of the first host or join; null when the platform has none.
using TransportFactory = std::function<std::unique_ptr<INetworkTransport>()>;

/// The running game's multiplayer session: one host and its clients in a star over UDP, with player ids, a lobby
/// with ready flags, pings, time-outs and reliable messages. Main thread only; Update never blocks. Destroying it
/// sends nothing: the peers of a running session notice the silence.
class NetworkSystem {
public:
    /// A session over UDP sockets.
    NetworkSystem();
    /// A session over the transports makeTransport makes, with the system's random generator.
    explicit NetworkSystem(TransportFactory makeTransport);
    /// A session whose keys come from random.
    NetworkSystem(TransportFactory makeTransport, SecureRandomSource random);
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
    /// Datagrams refused for reason since the last host or join.
    uint32_t GetDropCount(DropReason reason) const { return m_DropCounts[static_cast<std::size_t>(reason)]; }
    /// The record of a verified peer's address, or null.
    const SenderRecord* FindSenderRecord(const NetAddress& address) const;
    std::size_t GetSenderRecordCount() const { return m_SenderRecords.size(); }
    /// Strangers with a rate limiter now (at most kMaxUnknownSenders).
    std::size_t GetUnknownSenderCount() const;
    /// The local key pair's public half: the host's, or a client's for this join.
    const std::array<uint8_t, kPublicKeySize>& GetPublicKey() const { return m_KeyPair.publicKey; }

    static constexpr std::size_t kMaxUnknownSenders = 256;
    static constexpr std::size_t kMaxSenderRecords = 256;

    // Replicated entities. Snapshots go from an entity's owner to its peers; the host announces what it registers.

    /// Gives entity a network id owned by owner (the same id again for an entity registered already); the host
    /// announces it to every client. 0 on a client, which takes its ids from the host.
    uint32_t RegisterNetworkEntity(ECS::Entity entity, uint8_t owner);
    /// Forgets the id (the host tells the clients to destroy theirs); the entity stays in the World.
    void UnregisterNetworkEntity(uint32_t networkId);
    /// A client asks the host, reliably, to own the entity; nothing elsewhere.
    void RequestOwnership(uint32_t networkId);
    /// Sends the changed transforms of the locally owned entities that are due; from Update at each snapshot tick.
    void SendSnapshots();
    /// Moves every remote entity to where its snapshots put it interpDelay seconds ago; from Update every frame.
    void InterpolateRemoteEntities();
    /// The World's entities were replaced (ids start again at 1): the replication tables name none of them now.
    void OnWorldReplaced();
    /// The entity of a network id, or kNullEntity.
    ECS::Entity FindNetworkEntity(uint32_t networkId) const;
    /// The network id of an entity, or 0.
    uint32_t GetNetworkId(ECS::Entity entity) const;
    /// The snapshots buffered for a network id, or null.
    const SnapshotBuffer* FindSnapshotBuffer(uint32_t networkId) const;
    std::size_t GetNetworkEntityCount() const { return m_NetworkEntities.size(); }

    // Remote procedure calls, named by the hash of their names; handlers run inside Update.

    /// Registers handler under name, replacing that name's; refused (logged) when another name has its hash.
    void RegisterRPC(const std::string& name, RPCHandler handler, bool reliable);
    /// Calls name on player target (a client's call goes through the host); refused (logged) above the budget.
    void CallRPC(const std::string& name, uint8_t target, const uint8_t* data, uint32_t size);
    /// Calls name on every other player; refused (logged) above the budget.
    void CallRPCAll(const std::string& name, const uint8_t* data, uint32_t size);
    /// The most data one call carries: what one datagram's payload holds less the call's own fields, and less
    /// a reliable envelope's when reliable.
    static constexpr uint32_t MaxRPCDataSize(bool reliable)
    {
        return kMaxPayloadSize - kRPCHeaderSize - (reliable ? kEnvelopeHeaderSize : 0u);
    }

    /// The longest payload one datagram carries: a receiver's buffer less the header and the trailer.
    static constexpr uint32_t kMaxPayloadSize = kMaxDatagramSize - kPacketHeaderSize - kAuthTrailerSize;
    /// Hash, target and data size in front of a call's data.
    static constexpr uint32_t kRPCHeaderSize = 7;
    /// Reliable sequence and inner type in front of an enveloped message.
    static constexpr uint32_t kEnvelopeHeaderSize = 3;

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
    /// A join request's fields.
    struct JoinRequest {
        std::string name;
        const uint8_t* publicKey = nullptr;
        const uint8_t* cookie = nullptr; ///< null without one
    };

    bool OpenTransport(uint16_t port, const char* failure);
    /// Gives up a host or join that cannot make its keys: no session runs without them.
    bool AbandonStart();
    void AddPeer(NetworkPeer peer);
    void ErasePeer(std::size_t index);
    void ClearPeers();
    NetworkPeer* FindPeer(const NetAddress& address);
    NetworkPeer* FindConnectedPeer(const NetAddress& address);
    /// Counts a refusal; true when its warning is due, with the number held back since the last one.
    bool CountDrop(DropReason reason, uint32_t& heldBefore);
    void CountDrop(DropReason reason) { ++m_DropCounts[static_cast<std::size_t>(reason)]; }
    /// The once-a-second gate of a warning of kind (a DropReason, or kLimiterWarning).
    bool HeldBack(std::size_t kind, uint32_t& heldBefore);

    // Key exchange and authentication (NetworkKeyExchange.cpp).
    bool GenerateSessionKey();
    void SendSessionKey(const NetAddress& to, const uint8_t* clientPublicKey);
    void HandleSessionKeyExchange(const uint8_t* data, uint32_t length);
    void SendConnectionRequest();
    bool ReadJoinRequest(const uint8_t* data, uint32_t length, JoinRequest& request) const;
    bool CookieValid(const NetAddress& from, const JoinRequest& request) const;
    /// A datagram from an address without a peer: only a join request goes on.
    void HandleStranger(const NetAddress& from, const uint8_t* data, uint32_t length);
    /// A join request under a connected peer's address: its accept again when the key is the peer's.
    void HandleRepeatedRequest(NetworkPeer& peer, const uint8_t* data, uint32_t length);
    /// Checks the trailer under the peer's key and its replay window; false (counted, logged) to drop.
    bool VerifyTrailer(NetworkPeer& peer, const uint8_t* data, uint32_t length);

    // Rate limits, violations and bans (NetworkSenderTables.cpp).
    bool IsBanned(const NetAddress& address) const;
    /// True lets the datagram through; peer is the verified sender's, null for a stranger.
    bool RateLimitPacket(const NetAddress& from, NetworkPeer* peer, uint32_t length);
    UnknownSenderLimiter& FindOrMakeLimiter(const NetAddress& from);
    /// Charges a verified peer one violation. It may end the peer's session or ours: callers touch nothing after.
    void RecordViolation(const NetAddress& address, const char* reason);
    void BanSender(const NetAddress& address, const char* reason);
    void DisconnectSender(const char* reason);
    SenderRecord& FindOrMakeSenderRecord(const NetAddress& address);
    void PruneSenderTables();
    void ClearSenderTables();

    /// SendPacket to the peer at to, already looked up (null: none).
    uint32_t SendPacketTo(NetworkPeer* peer, const NetAddress& to, NetMessageType type, const uint8_t* payload,
                          std::size_t size);
    /// SendPacketTo with senderId in the header: the host's relays name the player who made the call.
    uint32_t SendPacketAs(NetworkPeer* peer, const NetAddress& to, NetMessageType type, const uint8_t* payload,
                          std::size_t size, uint8_t senderId);
    void HandlePacket(const NetAddress& from, const uint8_t* data, uint32_t length);
    /// The type and minimum-size checks; a failure charges the verified sender. False to drop.
    bool CheckMessage(NetworkPeer& peer, uint8_t type, uint32_t size);
    /// Hands a checked message to its handler, also the inner message of a reliable envelope. sender is the
    /// verified sender's player id: a host's peer's own, the header's on a client.
    void HandleMessage(NetworkPeer& peer, const NetAddress& from, uint8_t sender, uint8_t type, const uint8_t* payload,
                       uint32_t size);
    /// Drops the reliable messages to from that the header acknowledges.
    void AcknowledgeReliable(const NetAddress& from, const PacketHeader& header);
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
    void SendPacketToAll(NetMessageType type, const uint8_t* payload, std::size_t size, uint8_t excludedId);
    void SendPings(float dt);
    void CheckTimeouts();
    void UpdateReliableMessages();
    void SendEnvelope(const PendingReliable& record);

    // Replication (NetworkReplication.cpp).
    void SendSpawn(NetworkPeer* peer, uint32_t networkId, ECS::Entity entity, uint8_t owner);
    /// One EntitySpawn to a new client for every registered entity with an identity.
    void SendSpawnsTo(NetworkPeer& peer);
    void HandleEntitySnapshot(uint8_t sender, const uint8_t* payload, uint32_t size);
    void HandleEntitySpawn(const uint8_t* payload, uint32_t size);
    void HandleEntityDestroy(const uint8_t* payload, uint32_t size);
    void HandleOwnershipRequest(NetworkPeer& peer, const uint8_t* payload, uint32_t size);
    void HandleOwnershipGranted(const uint8_t* payload, uint32_t size);
    void HandleOwnershipRevoked(const uint8_t* payload, uint32_t size);
    void ForgetNetworkId(uint32_t networkId);
    void ClearReplication();
    /// Drops the ids whose entities lost their transform (destroyed, mostly).
    void SweepLostEntities();

    // Remote procedure calls (NetworkRPC.cpp).
    void HandleRPCCall(uint8_t sender, const uint8_t* payload, uint32_t size);
    /// The call's payload in m_PayloadBuffer.
    void BuildRPCPayload(uint32_t hash, uint8_t target, const uint8_t* data, uint32_t size);

    static constexpr std::size_t kLimiterWarning = static_cast<std::size_t>(DropReason::Count);

    TransportFactory m_MakeTransport;
    SecureRandomSource m_Random;
    ECS::World* m_World = nullptr;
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
    uint32_t m_NextNetworkId = 1;
    std::unordered_map<uint32_t, ECS::Entity> m_NetworkEntities;
    std::unordered_map<ECS::Entity, uint32_t> m_EntityNetworkIds;
    std::unordered_map<uint32_t, SnapshotBuffer> m_SnapshotBuffers;
    uint32_t m_InterpolationCalls = 0;
    bool m_WarnedRemoteEntityCap = false; ///< the cap's warning is given once a session
    std::size_t m_SnapshotResume = 0;     ///< where the next snapshot walk starts: the first entity a cut left out
    std::unordered_map<uint32_t, RPCEntry> m_RPCs;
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
    std::array<WarnThrottle, kLimiterWarning + 1> m_Throttles{};
    std::array<uint32_t, static_cast<std::size_t>(DropReason::Count)> m_DropCounts{};

    X25519KeyPair m_KeyPair;                     ///< the host's for the session, a client's for this join
    HmacKey m_CookieSecret;                      ///< the host's
    std::array<uint8_t, kCookieSize> m_Cookie{}; ///< a client's: the host's latest cookie
    bool m_HasCookie = false;
    /// Strangers' limiters: a fixed table made at host, its keys (0: free) scanned for every stranger's datagram.
    std::vector<UnknownSenderLimiter> m_Limiters;
    std::vector<uint64_t> m_LimiterKeys;
    std::vector<SenderRecord> m_SenderRecords;
};

} // namespace Orvek::Networking
