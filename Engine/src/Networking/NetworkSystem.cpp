#include "Networking/NetworkSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Logging/Logger.h"
#include "Networking/HeldBackSuffix.h"
#include "Networking/Profiler.h"
#include "Networking/SequenceNumbers.h"
#include "Networking/UDPTransport.h"
#include "Platform/SecureRandom.h"
#include "Platform/UdpSocket.h"

namespace Orvek::Networking {

namespace {

constexpr float kPeerTimeoutSeconds = 10.0f;
constexpr float kRequestResendSeconds = 2.0f;
constexpr int kMaxDatagramsPerUpdate = 256;
constexpr uint8_t kNoPlayerId = 255;
constexpr uint8_t kLastClientId = 253;
constexpr std::size_t kReservedPeers = 17;

/// An address as one number, for a look-up of one comparison per peer.
uint64_t PeerKey(const NetAddress& address) { return (uint64_t{address.address} << 16) | address.port; }

/// A peer's text as it may stand in a log line: control bytes would forge lines of their own.
std::string ForLog(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

/// What a datagram's header from peer tells: which of the peer's datagrams arrived, and its round-trip time and
/// loss from the acknowledgements. Inline: every datagram received runs it.
inline void AcknowledgeHeader(NetworkPeer& peer, const PacketHeader& header, float clock)
{
    RecordReceived(peer.remoteSequence, peer.receivedBits, header.sequence);
    peer.roundTripTime =
        NextRoundTripTime(peer.roundTripTime, peer.sendTimes[header.ack % peer.sendTimes.size()], clock);
    peer.packetLoss = NextPacketLoss(peer.packetLoss, peer.packetsSent, header.ackBits);
}

} // namespace

NetworkSystem::NetworkSystem()
    : NetworkSystem([] { return std::unique_ptr<INetworkTransport>(std::make_unique<UDPTransport>()); })
{
}

NetworkSystem::NetworkSystem(TransportFactory makeTransport)
    : NetworkSystem(std::move(makeTransport), &Platform::FillSecureRandom)
{
}

NetworkSystem::NetworkSystem(TransportFactory makeTransport, SecureRandomSource random)
    : m_MakeTransport(std::move(makeTransport)), m_Random(std::move(random))
{
}

NetworkSystem::~NetworkSystem() = default;

bool NetworkSystem::OpenTransport(uint16_t port, const char* failure)
{
    if (!m_Transport && m_MakeTransport) {
        m_Transport = m_MakeTransport();
    }
    if (!m_Transport) {
        ORVEK_LOG_ERROR(NET, "NetworkSystem: No transport available for this platform");
        return false;
    }
    if (!m_Transport->Bind(port)) {
        ORVEK_LOG_ERROR(NET, "%s", failure);
        return false;
    }
    return true;
}

bool NetworkSystem::AbandonStart()
{
    m_Transport->Close();
    m_KeyPair.Erase();
    m_CookieSecret.Erase();
    m_Role = NetworkRole::None;
    m_LocalPlayerId = kNoPlayerId;
    ClearPeers();
    return false;
}

bool NetworkSystem::HostGame(uint16_t port, const std::string& playerName)
{
    if (m_Role != NetworkRole::None) {
        ORVEK_LOG_WARN(NET, "NetworkSystem: Already connected, disconnect first");
        return false;
    }
    m_Config.LoadFromFile(NetworkConfig::GetDefaultPath());
    char failure[64];
    std::snprintf(failure, sizeof(failure), "NetworkSystem: Failed to bind as host on port %u",
                  static_cast<unsigned>(port));
    if (!OpenTransport(port, failure)) {
        return false;
    }
    m_Role = NetworkRole::Host;
    m_LocalPlayerId = 0;
    m_LocalName = playerName;
    m_Clock = 0.0f;
    m_SnapshotCounter = 0;
    m_Throttles = {};
    m_DropCounts = {};
    if (!GenerateSessionKey()) {
        return AbandonStart();
    }
    m_Limiters.assign(kMaxUnknownSenders, UnknownSenderLimiter{});
    m_LimiterKeys.assign(kMaxUnknownSenders, 0);
    m_SenderRecords.reserve(kMaxSenderRecords);
    m_Lobby.clear();
    m_Lobby.push_back({0, playerName, false, true});
    m_Peers.reserve(kReservedPeers);
    m_PeerKeys.reserve(kReservedPeers);
    ORVEK_LOG_INFO(NET, "NetworkSystem: Hosting on port %u as '%s'", static_cast<unsigned>(port), playerName.c_str());
    return true;
}

bool NetworkSystem::JoinGame(const std::string& address, uint16_t port, const std::string& playerName)
{
    if (m_Role != NetworkRole::None) {
        ORVEK_LOG_WARN(NET, "NetworkSystem: Already connected, disconnect first");
        return false;
    }
    m_Config.LoadFromFile(NetworkConfig::GetDefaultPath());
    if (!OpenTransport(0, "NetworkSystem: Failed to bind client socket")) {
        return false;
    }
    m_Role = NetworkRole::Client;
    m_LocalPlayerId = kNoPlayerId;
    m_LocalName = playerName;
    m_Clock = 0.0f;
    m_SnapshotCounter = 0;
    m_Throttles = {};
    m_DropCounts = {};
    m_HasCookie = false;
    ClearPeers();
    if (!MakeX25519KeyPair(m_Random, m_KeyPair)) {
        return AbandonStart();
    }
    m_Peers.reserve(kReservedPeers);
    m_PeerKeys.reserve(kReservedPeers);
    NetworkPeer host;
    host.address = {ParseIPv4(address), port};
    host.state = PeerState::Connecting;
    host.playerId = kNoPlayerId;
    AddPeer(host);
    SendConnectionRequest();
    ORVEK_LOG_INFO(NET, "NetworkSystem: Connecting to %s:%u as '%s'", address.c_str(), static_cast<unsigned>(port),
                   playerName.c_str());
    return true;
}

void NetworkSystem::Disconnect()
{
    if (m_Role == NetworkRole::None) {
        return;
    }
    for (NetworkPeer& peer : m_Peers) {
        if (peer.state == PeerState::Connected) {
            SendPacket(peer.address, NetMessageType::Disconnect, nullptr, 0);
            if (m_Role == NetworkRole::Host) {
                peer.state = PeerState::Disconnected;
            }
        }
    }
    if (m_Transport) {
        m_Transport->Close();
    }
    m_Role = NetworkRole::None;
    m_LocalPlayerId = kNoPlayerId;
    ClearPeers();
    m_Lobby.clear();
    m_ReliableOutbox.clear();
    ClearReplication();
    m_SnapshotTimer = 0.0f;
    m_PingTimer = 0.0f;
    m_BytesSent = 0;
    m_BytesReceived = 0;
    m_KilobytesSent = 0.0f;
    m_KilobytesReceived = 0.0f;
    ClearSenderTables();
    m_KeyPair.Erase();
    m_CookieSecret.Erase();
    EraseSecret(m_Cookie.data(), m_Cookie.size());
    m_HasCookie = false;
    ORVEK_LOG_INFO(NET, "NetworkSystem: Disconnected");
}

void NetworkSystem::Update(float dt)
{
    if (m_Role == NetworkRole::None) {
        return;
    }
    ProfileScope scope("Networking");
    m_Clock += dt;

    uint8_t buffer[kMaxDatagramSize];
    for (int read = 0; read < kMaxDatagramsPerUpdate && m_Transport && m_Transport->IsOpen(); ++read) {
        NetAddress from;
        const int32_t length = m_Transport->ReceiveFrom(from, buffer, static_cast<int32_t>(sizeof(buffer)));
        if (length == 0) {
            break;
        }
        // A failed read (an oversized datagram among them) loses that datagram only: stopping here would let
        // anyone who sends one per frame keep the players' datagrams waiting until the kernel drops them.
        if (length < 0) {
            continue;
        }
        m_BytesReceived += static_cast<uint32_t>(length);
        if (static_cast<uint32_t>(length) >= kPacketHeaderSize) {
            HandlePacket(from, buffer, static_cast<uint32_t>(length));
        }
    }
    if (m_Role == NetworkRole::None) {
        return;
    }

    SendPings(dt);
    CheckTimeouts();
    UpdateReliableMessages();

    m_SnapshotTimer += dt;
    if (m_SnapshotTimer >= m_Config.syncRate) {
        SendSnapshots();
        m_SnapshotTimer -= m_Config.syncRate;
        ++m_SnapshotCounter;
    }
    InterpolateRemoteEntities();

    m_StatisticsTimer += dt;
    if (m_StatisticsTimer >= 1.0f) {
        PruneSenderTables();
        m_KilobytesSent = static_cast<float>(m_BytesSent) / 1024.0f;
        m_KilobytesReceived = static_cast<float>(m_BytesReceived) / 1024.0f;
        m_BytesSent = 0;
        m_BytesReceived = 0;
        m_StatisticsTimer -= 1.0f;
    }
}

bool NetworkSystem::IsConnected() const
{
    switch (m_Role) {
    case NetworkRole::Host: return true;
    case NetworkRole::Client: return !m_Peers.empty() && m_Peers.front().state == PeerState::Connected;
    default: return false;
    }
}

float NetworkSystem::GetPing() const
{
    if (m_Role == NetworkRole::Client) {
        return m_Peers.empty() ? 0.0f : m_Peers.front().roundTripTime * 1000.0f;
    }
    if (m_Role != NetworkRole::Host) {
        return 0.0f;
    }
    float total = 0.0f;
    int connected = 0;
    for (const NetworkPeer& peer : m_Peers) {
        if (peer.state == PeerState::Connected) {
            total += peer.roundTripTime;
            ++connected;
        }
    }
    return connected > 0 ? total / static_cast<float>(connected) * 1000.0f : 0.0f;
}

int NetworkSystem::GetPlayerCount() const
{
    if (m_Role == NetworkRole::None) {
        return 0;
    }
    return 1 + static_cast<int>(std::count_if(m_Peers.begin(), m_Peers.end(), [](const NetworkPeer& peer) {
               return peer.state == PeerState::Connected;
           }));
}

float NetworkSystem::GetPacketLossPercent() const
{
    return m_Role == NetworkRole::Client && !m_Peers.empty() ? m_Peers.front().packetLoss * 100.0f : 0.0f;
}

void NetworkSystem::SetReady(bool ready)
{
    for (LobbyPlayer& player : m_Lobby) {
        if (player.playerId == m_LocalPlayerId) {
            player.ready = ready;
        }
    }
    if (m_Role == NetworkRole::Host) {
        BroadcastLobbyState();
    } else if (m_Role == NetworkRole::Client && !m_Peers.empty()) {
        const uint8_t flag = ready ? 1 : 0;
        SendPacket(m_Peers.front().address, NetMessageType::LobbyReady, &flag, 1);
    }
}

void NetworkSystem::AddPeer(NetworkPeer peer)
{
    m_PeerKeys.push_back(PeerKey(peer.address));
    m_Peers.push_back(std::move(peer));
}

void NetworkSystem::ErasePeer(std::size_t index)
{
    m_PeerKeys.erase(m_PeerKeys.begin() + static_cast<std::ptrdiff_t>(index));
    m_Peers.erase(m_Peers.begin() + static_cast<std::ptrdiff_t>(index));
}

void NetworkSystem::ClearPeers()
{
    m_PeerKeys.clear();
    m_Peers.clear();
}

NetworkPeer* NetworkSystem::FindPeer(const NetAddress& address)
{
    const uint64_t key = PeerKey(address);
    for (std::size_t i = 0; i < m_PeerKeys.size(); ++i) {
        if (m_PeerKeys[i] == key) {
            return &m_Peers[i];
        }
    }
    return nullptr;
}

NetworkPeer* NetworkSystem::FindConnectedPeer(const NetAddress& address)
{
    NetworkPeer* peer = FindPeer(address);
    return peer != nullptr && peer->state == PeerState::Connected ? peer : nullptr;
}

bool NetworkSystem::CountDrop(DropReason reason, uint32_t& heldBefore)
{
    CountDrop(reason);
    return !HeldBack(static_cast<std::size_t>(reason), heldBefore);
}

bool NetworkSystem::HeldBack(std::size_t kind, uint32_t& heldBefore)
{
    WarnThrottle& throttle = m_Throttles[kind];
    if (throttle.lastTime >= 0.0f && m_Clock - throttle.lastTime < 1.0f) {
        ++throttle.held;
        return true;
    }
    heldBefore = throttle.held;
    throttle.held = 0;
    throttle.lastTime = m_Clock;
    return false;
}

uint32_t NetworkSystem::SendPacket(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size)
{
    return SendPacketTo(FindPeer(to), to, type, payload, size);
}

uint32_t NetworkSystem::SendPacketTo(NetworkPeer* peer, const NetAddress& to, NetMessageType type,
                                     const uint8_t* payload, std::size_t size)
{
    return SendPacketAs(peer, to, type, payload, size, m_LocalPlayerId);
}

uint32_t NetworkSystem::SendPacketAs(NetworkPeer* peer, const NetAddress& to, NetMessageType type,
                                     const uint8_t* payload, std::size_t size, uint8_t senderId)
{
    // Nobody could take a longer datagram: each receiver's buffer is one datagram of kMaxDatagramSize, trailer
    // included.
    if (size > kMaxPayloadSize) {
        ORVEK_LOG_ERROR(NET, "Packet payload too large: %zu bytes (max %u)", size, kMaxPayloadSize);
        return 0;
    }
    PacketHeader header;
    header.messageType = static_cast<uint8_t>(type);
    header.senderId = senderId;
    header.payloadSize = static_cast<uint16_t>(size);
    if (peer != nullptr) {
        header.sequence = peer->localSequence++;
        header.ack = peer->remoteSequence;
        header.ackBits = peer->receivedBits;
        ++peer->packetsSent;
        peer->lastSendTime = m_Clock;
        peer->sendTimes[header.sequence % peer->sendTimes.size()] = m_Clock;
    }
    auto length = static_cast<uint32_t>(kPacketHeaderSize + size);
    EncodePacketHeader(m_SendBuffer.data(), header);
    if (size > 0) {
        std::memcpy(m_SendBuffer.data() + kPacketHeaderSize, payload, size);
    }
    // A join request is never tagged: it is how a client asks for its keys.
    if (peer != nullptr && peer->sendKey.IsSet() && type != NetMessageType::ConnectionRequest) {
        Store32(m_SendBuffer.data() + length, peer->authSendSequence++);
        length += 4;
        peer->sendKey.Tag(m_SendBuffer.data(), length, m_SendBuffer.data() + length);
        length += kTagSize;
    }
    if (m_Transport) {
        m_Transport->SendTo(to, m_SendBuffer.data(), static_cast<int32_t>(length));
    }
    m_BytesSent += length;
    return length;
}

void NetworkSystem::SendPacketToAll(NetMessageType type, const uint8_t* payload, std::size_t size, uint8_t excludedId)
{
    for (NetworkPeer& peer : m_Peers) {
        if (peer.state == PeerState::Connected && (excludedId == kNoPlayerId || peer.playerId != excludedId)) {
            SendPacketTo(&peer, peer.address, type, payload, size);
        }
    }
}

void NetworkSystem::HandlePacket(const NetAddress& from, const uint8_t* data, uint32_t length)
{
    if (m_Role == NetworkRole::Client && (m_Peers.empty() || !(m_Peers.front().address == from))) {
        CountDrop(DropReason::NotFromHost);
        return;
    }
    if (IsBanned(from)) {
        CountDrop(DropReason::Banned);
        return;
    }
    NetworkPeer* peer = FindPeer(from);
    // Nothing but the key exchange is taken from an address until its datagrams verify under that peer's key;
    // what fails touches nothing of the peer and charges nobody, since anyone can send under any address.
    if (m_Role == NetworkRole::Client) {
        if (data[0] == static_cast<uint8_t>(NetMessageType::SessionKeyExchange)) {
            HandleSessionKeyExchange(data, length);
            return;
        }
        if (!peer->receiveKey.IsSet()) {
            CountDrop(DropReason::Unauthenticated);
            return;
        }
    } else if (peer == nullptr) {
        HandleStranger(from, data, length);
        return;
    } else if (data[0] == static_cast<uint8_t>(NetMessageType::ConnectionRequest)) {
        HandleRepeatedRequest(*peer, data, length);
        return;
    }
    if (!VerifyTrailer(*peer, data, length) || !RateLimitPacket(from, peer, length)) {
        return;
    }
    length -= kAuthTrailerSize;

    const PacketHeader header = DecodePacketHeader(data);
    const uint32_t actual = length - kPacketHeaderSize;
    if (header.payloadSize != actual) {
        uint32_t held = 0;
        if (CountDrop(DropReason::SizeMismatch, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Payload size mismatch (header=%u, actual=%u), dropping packet%s",
                           static_cast<unsigned>(header.payloadSize), actual, HeldBackSuffix(held).text);
        }
        RecordViolation(from, "payload size mismatch");
        return;
    }
    if (!CheckMessage(*peer, header.messageType, actual)) {
        return;
    }
    peer->lastReceiveTime = m_Clock;
    AcknowledgeHeader(*peer, header, m_Clock);
    if (!m_ReliableOutbox.empty()) {
        AcknowledgeReliable(peer->address, header);
    }
    // The host knows its clients by their addresses (and keys); a client hears only its host, which names the
    // player a relayed call came from.
    const uint8_t sender = m_Role == NetworkRole::Host ? peer->playerId : header.senderId;
    HandleMessage(*peer, from, sender, header.messageType, data + kPacketHeaderSize, actual);
}

bool NetworkSystem::CheckMessage(NetworkPeer& peer, uint8_t type, uint32_t size)
{
    if (type == 0 || type > kLastMessageType) {
        uint32_t held = 0;
        if (CountDrop(DropReason::InvalidType, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Invalid message type %u, dropping packet%s",
                           static_cast<unsigned>(type), HeldBackSuffix(held).text);
        }
        RecordViolation(peer.address, "invalid message type");
        return false;
    }
    const uint32_t minimum = MinimumPayloadSize(type);
    if (size < minimum) {
        uint32_t held = 0;
        if (CountDrop(DropReason::TooSmall, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Payload too small for message %u (min=%u, got=%u), dropping%s",
                           static_cast<unsigned>(type), minimum, size, HeldBackSuffix(held).text);
        }
        RecordViolation(peer.address, "payload too small");
        return false;
    }
    return true;
}

void NetworkSystem::HandleMessage(NetworkPeer& peer, const NetAddress& from, uint8_t sender, uint8_t type,
                                  const uint8_t* payload, uint32_t size)
{
    // A reliable envelope's inner message goes round again from the type check, as its own datagram would.
    for (;;) {
        switch (static_cast<NetMessageType>(type)) {
        case NetMessageType::ConnectionAccept: HandleConnectionAccept(payload, size); return;
        case NetMessageType::ConnectionReject: HandleConnectionReject(payload, size); return;
        case NetMessageType::Disconnect: HandleDisconnect(from); return;
        case NetMessageType::Ping: SendPacketTo(&peer, from, NetMessageType::Pong, nullptr, 0); return;
        case NetMessageType::LobbyReady: HandleLobbyReady(from, payload, size); return;
        case NetMessageType::LobbyState: HandleLobbyState(payload, size); return;
        case NetMessageType::EntitySnapshot: HandleEntitySnapshot(sender, payload, size); return;
        case NetMessageType::EntitySpawn: HandleEntitySpawn(payload, size); return;
        case NetMessageType::EntityDestroy: HandleEntityDestroy(payload, size); return;
        case NetMessageType::OwnershipRequest: HandleOwnershipRequest(peer, payload, size); return;
        case NetMessageType::OwnershipGranted: HandleOwnershipGranted(payload, size); return;
        case NetMessageType::OwnershipRevoked: HandleOwnershipRevoked(payload, size); return;
        case NetMessageType::RPCCall: HandleRPCCall(sender, payload, size); return;
        case NetMessageType::ReliableEnvelope: {
            uint32_t cursor = 0;
            ReadU16(payload, cursor, size); // the reliable sequence: acknowledged by the header, not used here
            type = ReadU8(payload, cursor, size);
            payload += cursor;
            size -= cursor;
            if (!CheckMessage(peer, type, size)) {
                return;
            }
            continue;
        }
        // A join request inside a verified datagram asks for nothing: the peer has joined. Pong, PlayerJoined
        // and PlayerLeft need nothing beyond the acknowledgement; 18 and 19 mean nothing; the key message comes
        // only untagged.
        default: return;
        }
    }
}

void NetworkSystem::HandleConnectionRequest(const NetAddress& from, const JoinRequest& request, const SessionKeys& keys)
{
    // A refusal goes tagged under the keys the refused client holds now, so that it believes it; no peer stays.
    const auto refuse = [&](const char* reason) {
        NetworkPeer refused;
        refused.sendKey = keys.hostToClient;
        m_PayloadBuffer.clear();
        WriteString(m_PayloadBuffer, reason);
        SendPacketTo(&refused, from, NetMessageType::ConnectionReject, m_PayloadBuffer.data(), m_PayloadBuffer.size());
    };
    if (static_cast<uint32_t>(m_Peers.size()) >= static_cast<uint32_t>(m_Config.maxPlayers) - 1u) {
        refuse("Server full");
        return;
    }
    uint8_t id = 1;
    while (id <= kLastClientId &&
           std::any_of(m_Peers.begin(), m_Peers.end(), [id](const NetworkPeer& peer) { return peer.playerId == id; })) {
        ++id;
    }
    if (id > kLastClientId) {
        refuse("Player ID space exhausted");
        return;
    }
    const std::string& name = request.name;
    NetworkPeer peer;
    peer.address = from;
    peer.state = PeerState::Connected;
    peer.playerId = id;
    peer.name = name;
    peer.lastReceiveTime = m_Clock;
    peer.sendKey = keys.hostToClient;
    peer.receiveKey = keys.clientToHost;
    std::memcpy(peer.publicKey.data(), request.publicKey, kPublicKeySize);
    AddPeer(std::move(peer));
    SendPacket(from, NetMessageType::ConnectionAccept, &id, 1);
    m_Lobby.push_back({id, name, false, false});
    m_PayloadBuffer.clear();
    WriteU8(m_PayloadBuffer, id);
    WriteString(m_PayloadBuffer, name);
    SendPacketToAll(NetMessageType::PlayerJoined, m_PayloadBuffer.data(), m_PayloadBuffer.size(), id);
    BroadcastLobbyState();
    if (NetworkPeer* joined = FindPeer(from)) {
        SendSpawnsTo(*joined);
    }
    ORVEK_LOG_INFO(NET, "NetworkSystem: Player '%s' joined (id=%u)", ForLog(name).c_str(), static_cast<unsigned>(id));
}

void NetworkSystem::HandleConnectionAccept(const uint8_t* payload, uint32_t size)
{
    if (m_Role != NetworkRole::Client || m_Peers.empty() || m_Peers.front().state == PeerState::Connected) {
        return;
    }
    uint32_t cursor = 0;
    m_LocalPlayerId = ReadU8(payload, cursor, size);
    m_Peers.front().state = PeerState::Connected;
    m_Peers.front().playerId = 0;
    ORVEK_LOG_INFO(NET, "NetworkSystem: Connected to host, assigned player id %u",
                   static_cast<unsigned>(m_LocalPlayerId));
}

void NetworkSystem::HandleConnectionReject(const uint8_t* payload, uint32_t size)
{
    if (m_Role != NetworkRole::Client) {
        return;
    }
    uint32_t cursor = 0;
    const std::string reason = ReadString(payload, cursor, size);
    ORVEK_LOG_WARN(NET, "NetworkSystem: Connection rejected: %s", ForLog(reason).c_str());
    Disconnect();
}

void NetworkSystem::HandleDisconnect(const NetAddress& from)
{
    if (m_Role == NetworkRole::Client) {
        ORVEK_LOG_INFO(NET, "NetworkSystem: Host disconnected");
        Disconnect();
        return;
    }
    if (m_Role != NetworkRole::Host) {
        return;
    }
    for (std::size_t i = 0; i < m_Peers.size(); ++i) {
        if (m_Peers[i].address == from) {
            const unsigned id = m_Peers[i].playerId;
            RemoveClient(i);
            ORVEK_LOG_INFO(NET, "NetworkSystem: Player %u disconnected", id);
            return;
        }
    }
}

void NetworkSystem::RemoveClient(std::size_t index)
{
    const uint8_t id = m_Peers[index].playerId;
    ErasePeer(index);
    std::erase_if(m_Lobby, [id](const LobbyPlayer& player) { return player.playerId == id; });
    SendPacketToAll(NetMessageType::PlayerLeft, &id, 1, kNoPlayerId);
    BroadcastLobbyState();
}

void NetworkSystem::HandleLobbyReady(const NetAddress& from, const uint8_t* payload, uint32_t size)
{
    if (m_Role != NetworkRole::Host) {
        return;
    }
    const NetworkPeer* sender = FindConnectedPeer(from);
    if (sender == nullptr) {
        return;
    }
    uint32_t cursor = 0;
    const bool ready = ReadU8(payload, cursor, size) != 0;
    for (LobbyPlayer& player : m_Lobby) {
        if (player.playerId == sender->playerId) {
            player.ready = ready;
        }
    }
    BroadcastLobbyState();
}

void NetworkSystem::BroadcastLobbyState()
{
    const std::size_t count = std::min<std::size_t>(m_Lobby.size(), 255);
    m_PayloadBuffer.clear();
    WriteU8(m_PayloadBuffer, static_cast<uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const LobbyPlayer& player = m_Lobby[i];
        WriteU8(m_PayloadBuffer, player.playerId);
        WriteString(m_PayloadBuffer, player.name);
        WriteU8(m_PayloadBuffer, player.ready ? 1 : 0);
        WriteU8(m_PayloadBuffer, player.isHost ? 1 : 0);
    }
    SendPacketToAll(NetMessageType::LobbyState, m_PayloadBuffer.data(), m_PayloadBuffer.size(), kNoPlayerId);
}

void NetworkSystem::HandleLobbyState(const uint8_t* payload, uint32_t size)
{
    if (m_Role != NetworkRole::Client) {
        return;
    }
    m_Lobby.clear();
    uint32_t cursor = 0;
    const uint8_t count = ReadU8(payload, cursor, size);
    for (uint32_t read = 0; read < count && cursor < size; ++read) {
        LobbyPlayer player;
        player.playerId = ReadU8(payload, cursor, size);
        player.name = ReadString(payload, cursor, size);
        player.ready = ReadU8(payload, cursor, size) != 0;
        player.isHost = ReadU8(payload, cursor, size) != 0;
        m_Lobby.push_back(std::move(player));
    }
}

void NetworkSystem::SendPings(float dt)
{
    m_PingTimer += dt;
    if (m_PingTimer < 1.0f) {
        return;
    }
    m_PingTimer -= 1.0f;
    SendPacketToAll(NetMessageType::Ping, nullptr, 0, kNoPlayerId);
}

void NetworkSystem::CheckTimeouts()
{
    for (std::size_t i = 0; i < m_Peers.size();) {
        NetworkPeer& peer = m_Peers[i];
        const float silent = m_Clock - peer.lastReceiveTime;
        if (peer.state == PeerState::Connected && silent > kPeerTimeoutSeconds) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Player %u timed out (%.1fs)", static_cast<unsigned>(peer.playerId),
                           static_cast<double>(silent));
            if (m_Role == NetworkRole::Client) {
                const uint8_t id = peer.playerId;
                std::erase_if(m_Lobby, [id](const LobbyPlayer& player) { return player.playerId == id; });
                ErasePeer(i);
                Disconnect();
                return;
            }
            RemoveClient(i);
            continue;
        }
        if (peer.state == PeerState::Connecting) {
            if (silent > kPeerTimeoutSeconds) {
                ORVEK_LOG_WARN(NET, "NetworkSystem: Connection attempt timed out");
                Disconnect();
                return;
            }
            // Timed from the last request, not the last datagram: the pongs a client sends to a host whose
            // accept was lost would otherwise hold the request back for ever.
            if (m_Clock - m_LastRequestTime > kRequestResendSeconds) {
                SendConnectionRequest();
            }
        }
        ++i;
    }
}

} // namespace Orvek::Networking
