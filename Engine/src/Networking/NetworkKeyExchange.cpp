// The session's key exchange and the check of every datagram's trailer. A client asks with its X25519 key; the
// host answers with its own key and a cookie bound to the client's address and key, and admits the client only
// when a second request brings that cookie back, so one forged request costs the host one small answer and no
// slot. Each client then holds two keys of its own with the host, one per direction.
#include <cmath>
#include <cstring>

#include "Logging/Logger.h"
#include "Networking/HeldBackSuffix.h"
#include "Networking/NetworkSystem.h"

namespace Orvek::Networking {

namespace {

/// The host's cookie period at a time of its clock.
uint32_t CookiePeriod(float clock) { return static_cast<uint32_t>(std::floor(clock / kCookiePeriodSeconds)); }

} // namespace

bool NetworkSystem::GenerateSessionKey()
{
    std::array<uint8_t, kSessionKeySize> secret{};
    if (!MakeX25519KeyPair(m_Random, m_KeyPair) || !Networking::GenerateSessionKey(m_Random, secret)) {
        return false;
    }
    m_CookieSecret.Set(secret.data(), secret.size());
    EraseSecret(secret.data(), secret.size());
    ORVEK_LOG_INFO(NET, "NetworkSystem: Session key generated for HMAC authentication");
    return true;
}

void NetworkSystem::SendSessionKey(const NetAddress& to, const uint8_t* clientPublicKey)
{
    uint8_t payload[kKeyExchangePayloadSize];
    std::memcpy(payload, m_KeyPair.publicKey.data(), kPublicKeySize);
    const auto cookie = MakeCookie(m_CookieSecret, to, clientPublicKey, CookiePeriod(m_Clock));
    std::memcpy(payload + kPublicKeySize, cookie.data(), kCookieSize);
    std::memcpy(payload + kPublicKeySize + kCookieSize, clientPublicKey, kKeyEchoSize);
    SendPacketTo(nullptr, to, NetMessageType::SessionKeyExchange, payload, sizeof(payload));
}

void NetworkSystem::SendConnectionRequest()
{
    if (m_Peers.empty()) {
        return;
    }
    m_PayloadBuffer.clear();
    WriteString(m_PayloadBuffer, m_LocalName);
    m_PayloadBuffer.insert(m_PayloadBuffer.end(), m_KeyPair.publicKey.begin(), m_KeyPair.publicKey.end());
    if (m_HasCookie) {
        m_PayloadBuffer.insert(m_PayloadBuffer.end(), m_Cookie.begin(), m_Cookie.end());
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
    if (host.state == PeerState::Connected) {
        uint32_t held = 0;
        if (CountDrop(DropReason::KeyExchangeIgnored, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: SessionKeyExchange received but key already set, ignoring");
        }
        return;
    }
    // Only the answer to our own request: it echoes the start of the key we asked with.
    if (header.payloadSize != size || size != kKeyExchangePayloadSize ||
        std::memcmp(payload + kPublicKeySize + kCookieSize, m_KeyPair.publicKey.data(), kKeyEchoSize) != 0) {
        CountDrop(DropReason::KeyExchangeIgnored);
        return;
    }
    uint8_t secret[kSessionKeySize];
    SessionKeys keys;
    if (!X25519SharedSecret(m_KeyPair.privateKey.data(), payload, secret)) {
        uint32_t held = 0;
        if (CountDrop(DropReason::LowOrderKey, held)) {
            ORVEK_LOG_ERROR(NET, "NetworkSystem: Received zero session key (host CSPRNG failure?), rejecting");
        }
        return;
    }
    const bool derived = DeriveSessionKeys(secret, m_KeyPair.publicKey.data(), payload, keys);
    EraseSecret(secret, sizeof(secret));
    if (!derived) {
        return;
    }
    // A later answer replaces the keys and the cookie: the host restarted, or the cookie aged.
    host.sendKey = keys.clientToHost;
    host.receiveKey = keys.hostToClient;
    host.replay.Reset();
    host.authSendSequence = 0;
    std::memcpy(m_Cookie.data(), payload + kPublicKeySize, kCookieSize);
    m_HasCookie = true;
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

bool NetworkSystem::CookieValid(const NetAddress& from, const JoinRequest& request) const
{
    if (request.cookie == nullptr) {
        return false;
    }
    const uint32_t period = CookiePeriod(m_Clock);
    const auto current = MakeCookie(m_CookieSecret, from, request.publicKey, period);
    const auto previous = MakeCookie(m_CookieSecret, from, request.publicKey, period - 1);
    // Both are compared whole, so the time says nothing of which matched.
    const bool isCurrent = ConstantTimeEqual(current.data(), request.cookie, kCookieSize);
    const bool isPrevious = period > 0 && ConstantTimeEqual(previous.data(), request.cookie, kCookieSize);
    return isCurrent || isPrevious;
}

void NetworkSystem::HandleStranger(const NetAddress& from, const uint8_t* data, uint32_t length)
{
    if (!RateLimitPacket(from, nullptr, length)) {
        return;
    }
    if (data[0] != static_cast<uint8_t>(NetMessageType::ConnectionRequest)) {
        CountDrop(DropReason::Unauthenticated);
        return;
    }
    JoinRequest request;
    if (!ReadJoinRequest(data, length, request)) {
        CountDrop(DropReason::BadRequest);
        return;
    }
    // Without the cookie it proves nothing about its address yet: it gets the answer and nothing is kept.
    if (!CookieValid(from, request)) {
        SendSessionKey(from, request.publicKey);
        return;
    }
    uint8_t secret[kSessionKeySize];
    if (!X25519SharedSecret(m_KeyPair.privateKey.data(), request.publicKey, secret)) {
        CountDrop(DropReason::LowOrderKey);
        return;
    }
    SessionKeys keys;
    const bool derived = DeriveSessionKeys(secret, request.publicKey, m_KeyPair.publicKey.data(), keys);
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
    CountDrop(DropReason::PeerRequest);
}

bool NetworkSystem::VerifyTrailer(NetworkPeer& peer, const uint8_t* data, uint32_t length)
{
    uint32_t held = 0;
    if (length < kPacketHeaderSize + kAuthTrailerSize) {
        if (CountDrop(DropReason::TagTooShort, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Packet too small for auth tag, dropping%s", HeldBackSuffix(held).text);
        }
        return false;
    }
    uint8_t tag[kTagSize];
    peer.receiveKey.Tag(data, length - kTagSize, tag);
    if (!ConstantTimeEqual(tag, data + length - kTagSize, kTagSize)) {
        if (CountDrop(DropReason::TagMismatch, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: HMAC verification failed, dropping packet%s",
                           HeldBackSuffix(held).text);
        }
        return false;
    }
    const uint32_t sequence = Load32(data + length - kAuthTrailerSize);
    if (!peer.replay.Accept(sequence)) {
        if (CountDrop(DropReason::Replay, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Replay detected (seq=%u), dropping packet%s", sequence,
                           HeldBackSuffix(held).text);
        }
        return false;
    }
    return true;
}

} // namespace Orvek::Networking
