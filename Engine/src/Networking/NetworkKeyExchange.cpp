// The session's key exchange. A client asks with its X25519 key; the
// host answers with its own key and a cookie bound to the client's address and key, and admits the client only
// when a second request brings that cookie back, so one forged request costs the host one small answer and no
// slot. Each client then holds two keys of its own with the host, one per direction.
#include <cstring>

#include "Logging/Logger.h"
#include "Networking/NetworkSystem.h"

namespace Orvek::Networking {

void NetworkSystem::SendConnectionRequest()
{
    if (m_Peers.empty()) {
        return;
    }
    m_PayloadBuffer.clear();
    WriteString(m_PayloadBuffer, m_LocalName);
    const auto& publicKey = m_Security.GetKeyPair().publicKey;
    m_PayloadBuffer.insert(m_PayloadBuffer.end(), publicKey.begin(), publicKey.end());
    if (const uint8_t* cookie = m_Security.GetCookie()) {
        m_PayloadBuffer.insert(m_PayloadBuffer.end(), cookie, cookie + kCookieSize);
    }
    SendPacketTo(&m_Peers.front(), m_Peers.front().address, NetMessageType::ConnectionRequest, m_PayloadBuffer.data(),
                 m_PayloadBuffer.size());
    m_LastRequestTime = m_Clock;
}

void NetworkSystem::HandleSessionKeyExchange(const uint8_t* data, uint32_t length)
{
    NetworkPeer& host = m_Peers.front();
    const PacketHeader header = DecodePacketHeader(data);
    const uint8_t* payload = data + kPacketHeaderSize;
    const uint32_t size = length - kPacketHeaderSize;
    const X25519KeyPair& keyPair = m_Security.GetKeyPair();
    if (host.state == PeerState::Connected) {
        uint32_t held = 0;
        if (m_Security.CountDrop(DropReason::KeyExchangeIgnored, m_Clock, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: SessionKeyExchange received but key already set, ignoring");
        }
        return;
    }
    // Only the answer to our own request: it echoes the start of the key we asked with.
    if (header.payloadSize != size || size != kKeyExchangePayloadSize ||
        std::memcmp(payload + kPublicKeySize + kCookieSize, keyPair.publicKey.data(), kKeyEchoSize) != 0) {
        m_Security.CountDrop(DropReason::KeyExchangeIgnored);
        return;
    }
    uint8_t secret[kSessionKeySize];
    SessionKeys keys;
    if (!X25519SharedSecret(keyPair.privateKey.data(), payload, secret)) {
        uint32_t held = 0;
        if (m_Security.CountDrop(DropReason::LowOrderKey, m_Clock, held)) {
            ORVEK_LOG_ERROR(NET, "NetworkSystem: Received zero session key (host CSPRNG failure?), rejecting");
        }
        return;
    }
    const bool derived = DeriveSessionKeys(secret, keyPair.publicKey.data(), payload, keys);
    EraseSecret(secret, sizeof(secret));
    if (!derived) {
        return;
    }
    // A later answer replaces the keys and the cookie: the host restarted, or the cookie aged.
    host.sendKey = keys.clientToHost;
    host.receiveKey = keys.hostToClient;
    host.replay.Reset();
    host.authSendSequence = 0;
    m_Security.KeepCookie(payload + kPublicKeySize);
    ORVEK_LOG_INFO(NET, "NetworkSystem: Received session key from host, authentication enabled");
    SendConnectionRequest();
}

bool NetworkSystem::ReadJoinRequest(const uint8_t* data, uint32_t length, JoinRequest& request) const
{
    const PacketHeader header = DecodePacketHeader(data);
    const uint8_t* payload = data + kPacketHeaderSize;
    const uint32_t size = length - kPacketHeaderSize;
    if (header.payloadSize != size || size < 1) {
        return false;
    }
    // A name of at least one byte keeps the answer under 1.5 times the request: nobody can use the host to
    // amplify a flood at a spoofed address.
    const uint32_t nameLength = payload[0];
    if (nameLength == 0 || size < 1 + nameLength) {
        return false;
    }
    const uint32_t rest = size - 1 - nameLength;
    if (rest != kPublicKeySize && rest != kPublicKeySize + kCookieSize) {
        return false;
    }
    request.name.assign(reinterpret_cast<const char*>(payload + 1), nameLength);
    request.publicKey = payload + 1 + nameLength;
    request.cookie = rest == kPublicKeySize ? nullptr : request.publicKey + kPublicKeySize;
    return true;
}

void NetworkSystem::HandleStranger(const NetAddress& from, const uint8_t* data, uint32_t length)
{
    if (!m_Security.RateLimit(from, nullptr, nullptr, length, m_Clock)) {
        return;
    }
    if (data[0] != static_cast<uint8_t>(NetMessageType::ConnectionRequest)) {
        m_Security.CountDrop(DropReason::Unauthenticated);
        return;
    }
    JoinRequest request;
    if (!ReadJoinRequest(data, length, request)) {
        m_Security.CountDrop(DropReason::BadRequest);
        return;
    }
    // Without the cookie it proves nothing about its address yet: it gets the answer and nothing is kept.
    if (!m_Security.CookieValid(from, request.publicKey, request.cookie, m_Clock)) {
        const auto answer = m_Security.KeyAnswer(from, request.publicKey, m_Clock);
        SendPacketTo(nullptr, from, NetMessageType::SessionKeyExchange, answer.data(), answer.size());
        return;
    }
    const X25519KeyPair& keyPair = m_Security.GetKeyPair();
    uint8_t secret[kSessionKeySize];
    if (!X25519SharedSecret(keyPair.privateKey.data(), request.publicKey, secret)) {
        m_Security.CountDrop(DropReason::LowOrderKey);
        return;
    }
    SessionKeys keys;
    const bool derived = DeriveSessionKeys(secret, request.publicKey, keyPair.publicKey.data(), keys);
    EraseSecret(secret, sizeof(secret));
    if (derived) {
        HandleConnectionRequest(from, request, keys);
    }
    keys.Erase();
}

void NetworkSystem::HandleRepeatedRequest(NetworkPeer& peer, const uint8_t* data, uint32_t length)
{
    // Untagged, so anyone may have sent it: it moves nothing of the peer. The player itself asks again only when
    // its accept was lost, and then it asks with its own key.
    JoinRequest request;
    if (ReadJoinRequest(data, length, request) &&
        std::memcmp(request.publicKey, peer.publicKey.data(), kPublicKeySize) == 0) {
        const uint8_t id = peer.playerId;
        SendPacketTo(&peer, peer.address, NetMessageType::ConnectionAccept, &id, 1);
        return;
    }
    m_Security.CountDrop(DropReason::PeerRequest);
}

} // namespace Orvek::Networking
