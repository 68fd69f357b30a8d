// Every received datagram's way in: who may send it, its tag, the sender's budget and the message's checks, then
// the handler of its type. Nothing but the key exchange is taken from an address until its datagrams verify
// under that peer's key.
#include "Logging/HeldBackSuffix.h"
#include "Logging/Logger.h"
#include "Networking/NetworkSystem.h"
#include "Networking/SequenceNumbers.h"

namespace Orvek::Networking {

namespace {

constexpr float kOwnershipRequestInterval = 0.5f;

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

void NetworkSystem::HandlePacket(const NetAddress& from, const uint8_t* data, uint32_t length)
{
    if (m_Role == NetworkRole::Client && (m_Peers.empty() || !(m_Peers.front().address == from))) {
        m_Security.CountDrop(DropReason::NotFromHost);
        return;
    }
    if (m_Security.IsBanned(from, m_Clock)) {
        m_Security.CountDrop(DropReason::Banned);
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
            m_Security.CountDrop(DropReason::Unauthenticated);
            return;
        }
    } else if (peer == nullptr) {
        HandleStranger(from, data, length);
        return;
    } else if (data[0] == static_cast<uint8_t>(NetMessageType::ConnectionRequest)) {
        HandleRepeatedRequest(*peer, data, length);
        return;
    }
    if (!m_Security.VerifyTrailer(peer->receiveKey, peer->replay, data, length, m_Clock)) {
        return;
    }
    if (!m_Security.RateLimit(from, &peer->packetBucket, &peer->byteBucket, length, m_Clock)) {
        RecordViolation(from, "rate limit exceeded");
        return;
    }
    length -= kAuthTrailerSize;

    const PacketHeader header = DecodePacketHeader(data);
    const uint32_t actual = length - kPacketHeaderSize;
    if (header.payloadSize != actual) {
        uint32_t held = 0;
        if (m_Security.CountDrop(DropReason::SizeMismatch, m_Clock, held)) {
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
    if (!m_Reliable.GetOutbox().empty()) {
        m_Reliable.Acknowledge(peer->address, header);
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
        if (m_Security.CountDrop(DropReason::InvalidType, m_Clock, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Invalid message type %u, dropping packet%s",
                           static_cast<unsigned>(type), HeldBackSuffix(held).text);
        }
        RecordViolation(peer.address, "invalid message type");
        return false;
    }
    const uint32_t minimum = MinimumPayloadSize(type);
    if (size < minimum) {
        uint32_t held = 0;
        if (m_Security.CountDrop(DropReason::TooSmall, m_Clock, held)) {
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
        case NetMessageType::EntitySnapshot: m_Replication.HandleSnapshot(sender, payload, size, m_Clock); return;
        case NetMessageType::EntitySpawn:
            if (m_Role == NetworkRole::Client) {
                m_Replication.HandleSpawn(payload, size, m_Clock);
            }
            return;
        case NetMessageType::EntityDestroy:
            if (m_Role == NetworkRole::Client) {
                m_Replication.HandleDestroy(payload, size, m_Clock);
            }
            return;
        case NetMessageType::OwnershipRequest:
            if (m_Role == NetworkRole::Host && OwnershipRequestDue(peer)) {
                m_Replication.HandleOwnershipRequest(peer.playerId, payload, size);
            }
            return;
        case NetMessageType::OwnershipGranted:
            if (m_Role == NetworkRole::Client) {
                m_Replication.HandleOwnershipGranted(payload, size);
            }
            return;
        case NetMessageType::OwnershipRevoked:
            if (m_Role == NetworkRole::Client) {
                m_Replication.HandleOwnershipRevoked(payload, size);
            }
            return;
        case NetMessageType::RPCCall:
            m_RPCs.Receive(sender, payload, size, m_LocalPlayerId, m_Role == NetworkRole::Host);
            return;
        case NetMessageType::ReliableEnvelope: {
            // Its sender sends it again until a datagram acknowledges it: one goes back this frame.
            peer.ackOwed = true;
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

bool NetworkSystem::OwnershipRequestDue(NetworkPeer& peer)
{
    const float since = m_Clock - peer.lastOwnershipRequestTime;
    if (peer.lastOwnershipRequestTime >= 0.0f && since < kOwnershipRequestInterval) {
        // A client that keeps asking is a flooder like any other: its warnings held back, its requests counted.
        uint32_t held = 0;
        if (m_Security.CountDrop(DropReason::OwnershipRateLimited, m_Clock, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Ownership request rate-limited for player %u (%.0fms since last)%s",
                           static_cast<unsigned>(peer.playerId), static_cast<double>(since * 1000.0f),
                           HeldBackSuffix(held).text);
        }
        RecordViolation(peer.address, "ownership requests too frequent");
        return false;
    }
    peer.lastOwnershipRequestTime = m_Clock;
    return true;
}

void NetworkSystem::RecordViolation(const NetAddress& address, const char* reason)
{
    if (!m_Security.RecordViolation(address, reason, m_Clock) || !m_Config.kickOnViolation) {
        return;
    }
    if (m_Role == NetworkRole::Host) {
        if (NetworkPeer* peer = FindPeer(address)) {
            SendPacketTo(peer, address, NetMessageType::Disconnect, nullptr, 0);
            HandleDisconnect(address);
        }
    } else if (m_Role == NetworkRole::Client) {
        ORVEK_LOG_WARN(NET, "NetworkSystem: Disconnecting due to protocol violation (%s)", reason);
        Disconnect();
    }
}

} // namespace Orvek::Networking
