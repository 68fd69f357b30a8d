// How the session's datagrams go out: the header, the sequence and the tag of each, and the narrow senders
// through which the session's parts reach its peers.
#include <algorithm>
#include <cstring>
#include <utility>

#include "Logging/Logger.h"
#include "Networking/BigEndian.h"
#include "Networking/NetworkSystem.h"

namespace Orvek::Networking {

// Looks the peer up by address. An address without a peer still gets its datagram, but with no
// sequence, acknowledgement or tag of its own.
uint32_t NetworkSystem::SendPacket(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size)
{
    return SendPacketTo(FindPeer(to), to, type, payload, size);
}

uint32_t NetworkSystem::SendPacketTo(NetworkPeer* peer, const NetAddress& to, NetMessageType type,
                                     const uint8_t* payload, std::size_t size)
{
    return SendPacketAs(peer, to, type, payload, size, m_LocalPlayerId);
}

// The other senders here that write a datagram directly end in this method: it fills the header,
// appends the trailer and hands the bytes to the transport. senderId is separate from the local id
// so that a host can relay a call under the caller's id. Returns the length sent, trailer
// included, or 0 if the payload is too large.
uint32_t NetworkSystem::SendPacketAs(NetworkPeer* peer, const NetAddress& to, NetMessageType type,
                                     const uint8_t* payload, std::size_t size, uint8_t senderId)
{
    // Nobody could take a longer datagram: each receiver's buffer is one datagram of kMaxDatagramSize, trailer
    // included.
    if (size > RPCTable::kMaxPayloadSize) {
        ORVEK_LOG_ERROR(NET, "Packet payload too large: %zu bytes (max %u)", size, RPCTable::kMaxPayloadSize);
        return 0;
    }
    PacketHeader header;
    header.messageType = static_cast<uint8_t>(type);
    header.senderId = senderId;
    header.payloadSize = static_cast<uint16_t>(size);
    if (peer != nullptr) {
        // Every datagram to a peer carries the acknowledgement fields set below, so one that was
        // owed is settled by this sending.
        peer->ackOwed = false;
        // The datagram takes the value from before the increment, which is the one SendReliable
        // and NextSequence read in advance.
        header.sequence = peer->localSequence++;
        header.ack = peer->remoteSequence;
        header.ackBits = peer->receivedBits;
        ++peer->packetsSent;
        peer->lastSendTime = m_Clock;
        // A ring indexed by sequence: an entry lasts until the sequence one ring length later
        // overwrites it.
        peer->sendTimes[header.sequence % peer->sendTimes.size()] = m_Clock;
    }
    auto length = static_cast<uint32_t>(kPacketHeaderSize + size);
    EncodePacketHeader(m_SendBuffer.data(), header);
    if (size > 0) {
        std::memcpy(m_SendBuffer.data() + kPacketHeaderSize, payload, size);
    }
    // A join request is never tagged: it is how a client asks for its keys.
    if (peer != nullptr && peer->sendKey.IsSet() && type != NetMessageType::ConnectionRequest) {
        // The auth sequence goes in before the tag is computed, so the tag covers header, payload
        // and sequence, and altering any of them breaks it. A 10-byte payload thus leaves as the
        // header plus 10 + 4 + 32 bytes.
        Store32(m_SendBuffer.data() + length, peer->authSendSequence++);
        length += 4;
        peer->sendKey.Tag(m_SendBuffer.data(), length, m_SendBuffer.data() + length);
        length += kTagSize;
    }
    if (m_Transport) {
        m_Transport->SendTo(to, m_SendBuffer.data(), static_cast<int32_t>(length));
    }
    // Counted and returned even when there is no transport to send through.
    m_BytesSent += length;
    return length;
}

// Each peer gets a datagram of its own, because sequence, acknowledgement and key differ between
// peers. An excludedId of kNoPlayerId excludes nobody.
void NetworkSystem::SendPacketToAll(NetMessageType type, const uint8_t* payload, std::size_t size, uint8_t excludedId)
{
    for (NetworkPeer& peer : m_Peers) {
        if (peer.state == PeerState::Connected && (excludedId == kNoPlayerId || peer.playerId != excludedId)) {
            SendPacketTo(&peer, peer.address, type, payload, size);
        }
    }
}

uint32_t NetworkSystem::SendDatagram(const NetAddress& to, NetMessageType type, const uint8_t* payload,
                                     std::size_t size)
{
    return SendPacket(to, type, payload, size);
}

// Tells which sequence the next datagram to this address will carry, without using it up. The
// answer holds only until something is sent to that peer; an unknown address gives nullopt.
std::optional<uint16_t> NetworkSystem::NextSequence(const NetAddress& to) const
{
    const NetworkPeer* peer = FindPeer(to);
    return peer != nullptr ? std::optional<uint16_t>(peer->localSequence) : std::nullopt;
}

// Peers that are known but not Connected are passed over, so the senders built on this treat a
// player still joining as absent.
const NetworkPeer* NetworkSystem::FindPlayer(uint8_t player) const
{
    for (const NetworkPeer& peer : m_Peers) {
        if (peer.playerId == player && peer.state == PeerState::Connected) {
            return &peer;
        }
    }
    return nullptr;
}

NetworkPeer* NetworkSystem::FindPlayer(uint8_t player)
{
    // Casting const away is allowed because this overload runs on a non-const object, whose peers
    // are therefore not const.
    return const_cast<NetworkPeer*>(std::as_const(*this).FindPlayer(player));
}

// On a client the player argument is ignored and the call goes to the host. With no role, no host
// or no such connected player, nothing is sent and nobody is told.
void NetworkSystem::SendCall(uint8_t player, const uint8_t* payload, std::size_t size, bool reliable)
{
    NetworkPeer* destination = nullptr;
    if (m_Role == NetworkRole::Client) {
        destination = m_Peers.empty() ? nullptr : &m_Peers.front();
    } else if (m_Role == NetworkRole::Host) {
        destination = FindPlayer(player);
    }
    if (destination == nullptr) {
        return;
    }
    if (reliable) {
        m_Reliable.Send(destination->address, NetMessageType::RPCCall, payload, size, m_Clock);
    } else {
        SendPacketTo(destination, destination->address, NetMessageType::RPCCall, payload, size);
    }
}

// The payload is wrapped anew for each connected peer, either by m_Reliable or as a plain
// datagram, and must stay unchanged until the loop ends.
void NetworkSystem::SendCallToAll(const uint8_t* payload, std::size_t size, bool reliable)
{
    for (NetworkPeer& peer : m_Peers) {
        if (peer.state != PeerState::Connected) {
            continue;
        }
        if (reliable) {
            m_Reliable.Send(peer.address, NetMessageType::RPCCall, payload, size, m_Clock);
        } else {
            SendPacketTo(&peer, peer.address, NetMessageType::RPCCall, payload, size);
        }
    }
}

// Passes a call on under its caller's id. A call for everybody skips the caller, while a call for
// one player goes to that player without this check.
void NetworkSystem::RelayCall(uint8_t player, uint8_t sender, const uint8_t* payload, std::size_t size)
{
    if (player != RPCTable::kEverybody) {
        if (NetworkPeer* peer = FindPlayer(player)) {
            SendPacketAs(peer, peer->address, NetMessageType::RPCCall, payload, size, sender);
        }
        return;
    }
    for (NetworkPeer& peer : m_Peers) {
        if (peer.state == PeerState::Connected && peer.playerId != sender) {
            SendPacketAs(&peer, peer.address, NetMessageType::RPCCall, payload, size, sender);
        }
    }
}

void NetworkSystem::SendToPlayer(uint8_t player, NetMessageType type, const uint8_t* payload, std::size_t size)
{
    if (NetworkPeer* peer = FindPlayer(player)) {
        SendPacketTo(peer, peer->address, type, payload, size);
    }
}

void NetworkSystem::SendToAll(NetMessageType type, const uint8_t* payload, std::size_t size)
{
    SendPacketToAll(type, payload, size, kNoPlayerId);
}

// Does nothing on a host or on a client without a peer, and does not report it.
void NetworkSystem::SendReliableToHost(NetMessageType type, const uint8_t* payload, std::size_t size)
{
    if (m_Role == NetworkRole::Client && !m_Peers.empty()) {
        m_Reliable.Send(m_Peers.front().address, type, payload, size, m_Clock);
    }
}

// True means that the message was handed to m_Reliable, not that it arrived; false means that the
// player is not connected.
bool NetworkSystem::SendReliableToPlayer(uint8_t player, NetMessageType type, const uint8_t* payload, std::size_t size)
{
    const NetworkPeer* peer = FindPlayer(player);
    if (peer == nullptr) {
        return false;
    }
    m_Reliable.Send(peer->address, type, payload, size, m_Clock);
    return true;
}

// 0 can mean that nothing is waiting or that the player is not connected, so a caller that needs
// the difference must test the connection too.
std::size_t NetworkSystem::PendingReliableTo(uint8_t player) const
{
    const NetworkPeer* peer = FindPlayer(player);
    return peer != nullptr ? m_Reliable.PendingTo(peer->address) : 0;
}

bool NetworkSystem::HasConnectedPeer() const
{
    return std::any_of(m_Peers.begin(), m_Peers.end(),
                       [](const NetworkPeer& peer) { return peer.state == PeerState::Connected; });
}

} // namespace Orvek::Networking
