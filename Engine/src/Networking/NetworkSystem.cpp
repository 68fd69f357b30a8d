/*
 * Runs a network session as host or client, from opening the transport to closing it. HostGame and
 * JoinGame bind a port, reset the session state and start the security part; Update then reads the
 * waiting datagrams and drives pings, timeouts, resends, snapshots and interpolation from one
 * session clock. The role tells whether a session runs: with None, Update and Disconnect return at
 * once. Peers and their address keys lie in two parallel lists that must change together. Handlers
 * such as HandleDisconnect can end the session, so code that runs after them must look at the role
 * again.
 */
#include "Networking/NetworkSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Logging/Logger.h"
#include "Networking/Profiler.h"
#include "Networking/UDPTransport.h"
#include "Platform/SecureRandom.h"
#include "Platform/UdpSocket.h"

namespace Orvek::Networking {

namespace {

// Used both for a silent connected peer and for an attempt to connect. Each side pings about once
// a second, so even an idle connection sends several datagrams within this time.
constexpr float kPeerTimeoutSeconds = 10.0f;
constexpr float kRequestResendSeconds = 2.0f;
// Bounds the work of one frame; datagrams beyond it are left for a later update.
constexpr int kMaxDatagramsPerUpdate = 256;
// Clients get the ids from 1 up to this one; 0 is the host's own.
constexpr uint8_t kLastClientId = 253;
// A starting capacity for the peer lists, not a limit on players.
constexpr std::size_t kReservedPeers = 17;

/// An address as one number, for a look-up of one comparison per peer.
uint64_t PeerKey(const NetAddress& address) { return (uint64_t{address.address} << 16) | address.port; }

/// A peer's text as it may stand in a log line: control bytes would forge lines of their own.
std::string ForLog(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown) {
        // A plain char may be signed, and a UTF-8 byte such as 0xC3 would then be negative and
        // pass for a control byte. As unsigned it stays as it is, while a line feed becomes '?'.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

} // namespace

// Each constructor fills in one default and passes on to the next: UDP here, the system's random
// source in the second.
NetworkSystem::NetworkSystem()
    : NetworkSystem([] { return std::unique_ptr<INetworkTransport>(std::make_unique<UDPTransport>()); })
{
}

NetworkSystem::NetworkSystem(TransportFactory makeTransport)
    : NetworkSystem(std::move(makeTransport), &Platform::FillSecureRandom)
{
}

NetworkSystem::NetworkSystem(TransportFactory makeTransport, SecureRandomSource random)
    : m_MakeTransport(std::move(makeTransport)), m_Security(m_Config, std::move(random)), m_Reliable(*this),
      m_Replication(*this), m_RPCs(*this)
{
}

// Does not call Disconnect; an owner that wants the peers told must call it first.
NetworkSystem::~NetworkSystem() = default;

bool NetworkSystem::OpenTransport(uint16_t port, const char* failure)
{
    // The transport is made at the first start and kept: Disconnect only closes it, and the next
    // session binds it again.
    if (!m_Transport && m_MakeTransport) {
        m_Transport = m_MakeTransport();
    }
    if (!m_Transport) {
        ORVEK_LOG_ERROR(NET, "NetworkSystem: No transport available for this platform");
        return false;
    }
    if (!m_Transport->Bind(port)) {
        // The text is a finished message, so it goes through %s and is not read as a format.
        ORVEK_LOG_ERROR(NET, "%s", failure);
        return false;
    }
    return true;
}

// Undoes a start whose security part failed. The transport must exist, so this may run only after
// OpenTransport succeeded. Setting the role back to None lets a later HostGame or JoinGame
// through, and the false returned is the caller's own result.
bool NetworkSystem::AbandonStart()
{
    m_Transport->Close();
    m_Security.End();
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
    // Read at every start, before the session uses any setting.
    m_Config.LoadFromFile(NetworkConfig::GetDefaultPath());
    char failure[64];
    // With a five-digit port the message has 51 characters, which fits with its terminator.
    std::snprintf(failure, sizeof(failure), "NetworkSystem: Failed to bind as host on port %u",
                  static_cast<unsigned>(port));
    if (!OpenTransport(port, failure)) {
        return false;
    }
    // Comes after the bind, so a port that cannot be bound leaves the role at None.
    StartSession(NetworkRole::Host, 0, playerName);
    if (!m_Security.StartHost()) {
        return AbandonStart();
    }
    m_Lobby.clear();
    // The host is its own first lobby entry; the last flag is true here and false for the clients
    // that join.
    m_Lobby.push_back({0, playerName, false, true});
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
    // Port 0 lets the system pick any free port.
    if (!OpenTransport(0, "NetworkSystem: Failed to bind client socket")) {
        return false;
    }
    StartSession(NetworkRole::Client, kNoPlayerId, playerName);
    ClearPeers();
    if (!m_Security.StartJoin()) {
        return AbandonStart();
    }
    // A client's peer list holds the host alone, which is why other methods take front() for the
    // host. Its player id stays kNoPlayerId until the accept arrives.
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

void NetworkSystem::StartSession(NetworkRole role, uint8_t localPlayerId, const std::string& playerName)
{
    m_Role = role;
    m_LocalPlayerId = localPlayerId;
    m_LocalName = playerName;
    // Session times count from 0, so times kept from an earlier session mean nothing in this one.
    m_Clock = 0.0f;
    m_SnapshotCounter = 0;
    m_Peers.reserve(kReservedPeers);
    m_PeerKeys.reserve(kReservedPeers);
}

void NetworkSystem::Disconnect()
{
    if (m_Role == NetworkRole::None) {
        return;
    }
    // The farewells must go out before the transport closes and the security part ends. A peer
    // that is still connecting gets none.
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
    m_Reliable.Clear();
    m_Replication.EndSession();
    m_SnapshotTimer = 0.0f;
    m_PingTimer = 0.0f;
    m_BytesSent = 0;
    m_BytesReceived = 0;
    m_KilobytesSent = 0.0f;
    m_KilobytesReceived = 0.0f;
    m_Security.End();
    ORVEK_LOG_INFO(NET, "NetworkSystem: Disconnected");
}

void NetworkSystem::Update(float dt)
{
    if (m_Role == NetworkRole::None) {
        return;
    }
    ProfileScope scope("Networking");
    // Advanced once before reading, so all datagrams of one update carry the same time.
    m_Clock += dt;

    uint8_t buffer[kMaxDatagramSize];
    // IsOpen is asked on each turn because handling a datagram may end the session and close the
    // transport.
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
        // A datagram shorter than a header counts as received bytes but is not handled.
        if (static_cast<uint32_t>(length) >= kPacketHeaderSize) {
            HandlePacket(from, buffer, static_cast<uint32_t>(length));
        }
    }
    // A datagram may have ended the session, and the steps below need a running one.
    if (m_Role == NetworkRole::None) {
        return;
    }

    SendPings(dt);
    CheckTimeouts();
    m_Reliable.Resend(m_Clock);
    m_Replication.SendAnnouncements(m_Clock);

    m_SnapshotTimer += dt;
    if (m_SnapshotTimer >= m_Config.syncRate) {
        m_Replication.SendSnapshots(m_Config.syncRate, m_SnapshotCounter, m_Clock);
        // Subtracting keeps the remainder, so the average rate holds: with a syncRate of 0.05, a
        // timer at 0.07 goes on from 0.02. One update sends one snapshot round at most.
        m_SnapshotTimer -= m_Config.syncRate;
        ++m_SnapshotCounter;
    }
    // Entities are shown slightly in the past, so that there can be received states on both sides
    // of the time shown. With a delay of 0.1 a clock of 5.0 shows 4.9.
    m_Replication.Interpolate(m_Clock - m_Config.interpDelay);

    m_StatisticsTimer += dt;
    if (m_StatisticsTimer >= 1.0f) {
        // The callback tells the security part which addresses still belong to a peer.
        m_Security.Prune(m_Clock, [this](const NetAddress& address) { return FindPeer(address) != nullptr; });
        // The counters cover about one second, so these are kilobytes per second: 51200 bytes give
        // 50.
        m_KilobytesSent = static_cast<float>(m_BytesSent) / 1024.0f;
        m_KilobytesReceived = static_cast<float>(m_BytesReceived) / 1024.0f;
        m_BytesSent = 0;
        m_BytesReceived = 0;
        m_StatisticsTimer -= 1.0f;
    }
    // Comes last because every header carries an acknowledgement, and the steps above may already
    // have sent this peer a datagram.
    SendOwedAcknowledgements();
}

void NetworkSystem::SendOwedAcknowledgements()
{
    // A Pong asks nothing of its receiver: its header is the acknowledgement.
    for (NetworkPeer& peer : m_Peers) {
        if (peer.ackOwed) {
            SendPacketTo(&peer, peer.address, NetMessageType::Pong, nullptr, 0);
        }
    }
}

bool NetworkSystem::IsConnected() const
{
    switch (m_Role) {
    // A host counts as connected from its start, even with no client; a client only once it has
    // been accepted.
    case NetworkRole::Host: return true;
    case NetworkRole::Client: return !m_Peers.empty() && m_Peers.front().state == PeerState::Connected;
    default: return false;
    }
}

// In milliseconds. A client reports its round trip to the host, a host the mean over its connected
// clients: 0.03 and 0.05 seconds give 40. Without a connected client it is 0.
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
    // The 1 is the local player. A client has only the host as a peer, so there this gives 1 while
    // connecting and 2 afterwards, not the size of the lobby.
    return 1 + static_cast<int>(std::count_if(m_Peers.begin(), m_Peers.end(), [](const NetworkPeer& peer) {
               return peer.state == PeerState::Connected;
           }));
}

float NetworkSystem::GetPacketLossPercent() const
{
    // Turns the stored fraction into a percentage, 0.05 into 5. A host gets 0.
    return m_Role == NetworkRole::Client && !m_Peers.empty() ? m_Peers.front().packetLoss * 100.0f : 0.0f;
}

// m_PeerKeys[i] must belong to m_Peers[i], as FindPeer searches the first and returns from the
// second. For the same reason a peer's address must not change once it is in. Growing the list may
// move the peers, so pointers to them do not outlive this call.
void NetworkSystem::AddPeer(NetworkPeer peer)
{
    m_PeerKeys.push_back(PeerKey(peer.address));
    m_Peers.push_back(std::move(peer));
}

// Later peers move down by one, so indices and pointers to them are stale afterwards.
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

// The pointer holds only until a peer is added or erased.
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

const NetworkPeer* NetworkSystem::FindPeer(const NetAddress& address) const
{
    const uint64_t key = PeerKey(address);
    for (std::size_t i = 0; i < m_PeerKeys.size(); ++i) {
        if (m_PeerKeys[i] == key) {
            return &m_Peers[i];
        }
    }
    return nullptr;
}

// A peer that is still connecting counts as not found.
NetworkPeer* NetworkSystem::FindConnectedPeer(const NetAddress& address)
{
    NetworkPeer* peer = FindPeer(address);
    return peer != nullptr && peer->state == PeerState::Connected ? peer : nullptr;
}

void NetworkSystem::HandleConnectionRequest(const NetAddress& from, const JoinRequest& request, const SessionKeys& keys)
{
    // A refusal goes tagged under the keys the refused client holds now, so that it believes it; no peer stays.
    const auto refuse = [&](const char* reason) {
        // This temporary peer never enters the list; it only carries the key for the one answer.
        NetworkPeer refused;
        refused.sendKey = keys.hostToClient;
        m_PayloadBuffer.clear();
        WriteString(m_PayloadBuffer, reason);
        SendPacketTo(&refused, from, NetMessageType::ConnectionReject, m_PayloadBuffer.data(), m_PayloadBuffer.size());
    };
    // The host takes one of the places: with maxPlayers at 4, three clients fit and a fourth is
    // refused.
    if (static_cast<uint32_t>(m_Peers.size()) >= static_cast<uint32_t>(m_Config.maxPlayers) - 1u) {
        refuse("Server full");
        return;
    }
    // Takes the lowest free id, so the id of a player who left is used again: with 1, 2 and 4
    // taken the next is 3.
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
    // peer is moved from here; the lines below use id and name, which refers to the request.
    AddPeer(std::move(peer));
    SendPacket(from, NetMessageType::ConnectionAccept, &id, 1);
    m_Lobby.push_back({id, name, false, false});
    m_PayloadBuffer.clear();
    WriteU8(m_PayloadBuffer, id);
    WriteString(m_PayloadBuffer, name);
    SendPacketToAll(NetMessageType::PlayerJoined, m_PayloadBuffer.data(), m_PayloadBuffer.size(), id);
    BroadcastLobbyState();
    m_Replication.AddPlayer(id);
    ORVEK_LOG_INFO(NET, "NetworkSystem: Player '%s' joined (id=%u)", ForLog(name).c_str(), static_cast<unsigned>(id));
}

void NetworkSystem::HandleConnectionAccept(const uint8_t* payload, uint32_t size)
{
    // A client repeats its request until it is accepted, so more than one accept can arrive. Later
    // ones are ignored and the first id stays.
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
    // The reason comes from the other machine, so it is cleaned before it is logged.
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
            // Copied before RemoveClient erases the peer, as the log line still needs it.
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
    // Erased before the messages below, so that the player who left is not among those they go to.
    // The id was copied first because the peer is gone after this.
    ErasePeer(index);
    m_Replication.RemovePlayer(id);
    std::erase_if(m_Lobby, [id](const LobbyPlayer& player) { return player.playerId == id; });
    SendPacketToAll(NetMessageType::PlayerLeft, &id, 1, kNoPlayerId);
    BroadcastLobbyState();
}

void NetworkSystem::SendPings(float dt)
{
    m_PingTimer += dt;
    if (m_PingTimer < 1.0f) {
        return;
    }
    // At most one ping round goes out per update; after a frame of 2.5 seconds 1.5 remain, and the
    // next update pings again.
    m_PingTimer -= 1.0f;
    SendPacketToAll(NetMessageType::Ping, nullptr, 0, kNoPlayerId);
}

void NetworkSystem::CheckTimeouts()
{
    // The index advances only when the peer stays: after a removal the next peer has moved into
    // this place.
    for (std::size_t i = 0; i < m_Peers.size();) {
        NetworkPeer& peer = m_Peers[i];
        const float silent = m_Clock - peer.lastReceiveTime;
        if (peer.state == PeerState::Connected && silent > kPeerTimeoutSeconds) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Player %u timed out (%.1fs)", static_cast<unsigned>(peer.playerId),
                           static_cast<double>(silent));
            if (m_Role == NetworkRole::Client) {
                const uint8_t id = peer.playerId;
                std::erase_if(m_Lobby, [id](const LobbyPlayer& player) { return player.playerId == id; });
                // Erased first, so that Disconnect sends no farewell to a host that no longer
                // answers.
                ErasePeer(i);
                Disconnect();
                return;
            }
            // The reference peer is no longer valid after this call.
            RemoveClient(i);
            continue;
        }
        // Only a client gets here, since a host adds its peers as connected at once.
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
