/*
 * Plays one end of the keyed join handshake against a NetworkSystem, as the joining client or as
 * the host, and builds the datagrams for it. JoinHost or AdmitClient comes first: it finds the
 * other end, derives a key for each direction and sets playerId, which Tag, Tagged and
 * ReceiveVerified then rely on. The system under test acts on a datagram only when its Update
 * runs, so each send is followed by one. Sends go straight into the target's ring, past the
 * network's faults.
 */
#include "Support/KeyedPeers.h"

#include <cstring>

#include "Networking/BigEndian.h"
#include "Networking/NetworkSystem.h"
#include "Platform/SecureRandom.h"

namespace Orvek::Testing {

using namespace Networking;

// The first request of a join has no cookie and so ends with the public key; the second ends with
// the cookie the host gave out.
std::vector<uint8_t> JoinRequestPayload(const std::string& name, const uint8_t* publicKey, const uint8_t* cookie)
{
    std::vector<uint8_t> payload;
    WriteString(payload, name);
    payload.insert(payload.end(), publicKey, publicKey + kPublicKeySize);
    if (cookie != nullptr) {
        payload.insert(payload.end(), cookie, cookie + kCookieSize);
    }
    return payload;
}

// The type and payload size replace those in fields; the rest goes out as given. The size field
// has 16 bits, so a payload must stay within 65535 bytes.
std::vector<uint8_t> Plain(NetMessageType type, const std::vector<uint8_t>& payload, PacketHeader fields)
{
    fields.messageType = static_cast<uint8_t>(type);
    fields.payloadSize = static_cast<uint16_t>(payload.size());
    std::vector<uint8_t> datagram;
    WritePacketHeader(datagram, fields);
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    return datagram;
}

KeyedPeer::KeyedPeer(InMemoryNetwork& network) : m_Network(network), m_Socket(network)
{
    MakeX25519KeyPair(&Platform::FillSecureRandom, m_Pair);
}

// Both ends must hash the client's public key before the host's to reach the same keys, so the
// arguments swap with the role, as do the send and receive keys. On failure the previous keys stay
// in place.
bool KeyedPeer::Derive(const uint8_t* otherPublicKey, bool asClient)
{
    uint8_t secret[kSessionKeySize];
    if (!X25519SharedSecret(m_Pair.privateKey.data(), otherPublicKey, secret)) {
        return false;
    }
    SessionKeys keys;
    DeriveSessionKeys(secret, asClient ? m_Pair.publicKey.data() : otherPublicKey,
                      asClient ? otherPublicKey : m_Pair.publicKey.data(), keys);
    m_SendKey = asClient ? keys.clientToHost : keys.hostToClient;
    m_ReceiveKey = asClient ? keys.hostToClient : keys.clientToHost;
    // New keys start a new trailer sequence.
    m_AuthSequence = 0;
    return true;
}

bool KeyedPeer::JoinHost(NetworkSystem& host, uint16_t hostPort, const std::string& name)
{
    if (!m_Socket.IsOpen() && !m_Socket.Bind(0)) {
        return false;
    }
    m_Other = {InMemoryNetwork::kAddress, hostPort};
    m_Socket.DropWaiting(); // what a previous session left
    Send(Plain(NetMessageType::ConnectionRequest, JoinRequestPayload(name, PublicKey())));
    host.Update(0.0f);
    NetAddress from;
    uint8_t buffer[kMaxDatagramSize];
    const int32_t length = m_Socket.ReceiveFrom(from, buffer, sizeof(buffer));
    // The host's public key follows the header and its cookie follows that key. An empty poll or a
    // failed receive also ends here, by its length.
    if (length != static_cast<int32_t>(kPacketHeaderSize + kKeyExchangePayloadSize) ||
        buffer[0] != static_cast<uint8_t>(NetMessageType::SessionKeyExchange) ||
        !Derive(buffer + kPacketHeaderSize, true)) {
        return false;
    }
    Send(Plain(NetMessageType::ConnectionRequest,
               JoinRequestPayload(name, PublicKey(), buffer + kPacketHeaderSize + kPublicKeySize)));
    host.Update(0.0f);
    // The host's replies are not examined; its peer list shows whether the join worked and which
    // id was given.
    m_Socket.DropWaiting();
    for (const NetworkPeer& peer : host.GetPeers()) {
        if (peer.address == Address()) {
            playerId = peer.playerId;
            return true;
        }
    }
    return false;
}

// The client's request must already be waiting, so the socket has to be bound before the client
// sends. A call that does the binding itself finds an empty ring and returns false.
bool KeyedPeer::AdmitClient(NetworkSystem& client, uint16_t port, uint8_t id)
{
    if (!m_Socket.IsOpen() && !m_Socket.Bind(port)) {
        return false;
    }
    // Tagged stamps playerId as the sender, so the accept below goes out as player 0.
    playerId = 0;
    NetAddress from;
    uint8_t buffer[kMaxDatagramSize];
    int32_t length = m_Socket.ReceiveFrom(from, buffer, sizeof(buffer));
    if (length < static_cast<int32_t>(kPacketHeaderSize + 2 + kPublicKeySize)) {
        return false;
    }
    m_Other = from;
    uint8_t clientKey[kPublicKeySize];
    // The key is the last field of a request without a cookie, so counting from the end finds it
    // whatever the length of the name.
    std::memcpy(clientKey, buffer + length - kPublicKeySize, kPublicKeySize);
    if (!Derive(clientKey, false)) {
        return false;
    }
    // Any cookie will do: only the host that issued it checks it.
    std::vector<uint8_t> answer(PublicKey(), PublicKey() + kPublicKeySize);
    answer.resize(kPublicKeySize + kCookieSize, 0xC0);
    // The answer ends with the first kKeyEchoSize bytes of the client's own key, after the host
    // key and cookie.
    answer.insert(answer.end(), clientKey, clientKey + kKeyEchoSize);
    Send(Plain(NetMessageType::SessionKeyExchange, answer, {0, 0, 0, 0, 0, 0}));
    client.Update(0.0f);
    m_Socket.DropWaiting();
    // The accept is tagged, so it must come after the Update in which the client receives the key
    // exchange.
    Send(Tagged(NetMessageType::ConnectionAccept, {id}));
    client.Update(0.0f);
    m_Socket.DropWaiting();
    return client.IsConnected();
}

// Appends the sequence number and then a tag over everything before it. For 20 bytes, the sequence
// fills bytes 20 to 23 and the tag covers the first 24, so changing any of those afterwards breaks
// it.
std::vector<uint8_t> KeyedPeer::Tag(std::vector<uint8_t> bytes)
{
    const std::size_t at = bytes.size();
    bytes.resize(at + kAuthTrailerSize);
    Store32(bytes.data() + at, m_AuthSequence++);
    m_SendKey.Tag(bytes.data(), at + 4, bytes.data() + at + 4);
    return bytes;
}

std::vector<uint8_t> KeyedPeer::Tagged(NetMessageType type, const std::vector<uint8_t>& payload, PacketHeader fields)
{
    // A sequence of 0 takes the next number; any other is kept, which lets a test repeat or skip
    // one.
    if (fields.sequence == 0) {
        fields.sequence = ++m_Sequence;
    }
    fields.senderId = playerId;
    return Tag(Plain(type, payload, fields));
}

void KeyedPeer::Send(const std::vector<uint8_t>& datagram) { SendAs(Address(), datagram); }

// Only the port of m_Other picks the receiver, so from can be any address. With no open transport
// there, the datagram is dropped silently.
void KeyedPeer::SendAs(const NetAddress& from, const std::vector<uint8_t>& datagram)
{
    if (InMemoryTransport* other = m_Network.At(m_Other.port)) {
        other->Deliver(from, datagram.data(), static_cast<int32_t>(datagram.size()));
    }
}

// Drains the socket, which must be open, until a poll returns 0; an oversized datagram gives -1
// and is passed over. The sequence numbers are not checked, so a repeated datagram counts again.
int KeyedPeer::ReceiveVerified()
{
    int verified = 0;
    NetAddress from;
    uint8_t buffer[kMaxDatagramSize];
    for (int32_t length; (length = m_Socket.ReceiveFrom(from, buffer, sizeof(buffer))) != 0;) {
        if (length < static_cast<int32_t>(kPacketHeaderSize + kAuthTrailerSize)) {
            continue;
        }
        uint8_t tag[kTagSize];
        m_ReceiveKey.Tag(buffer, static_cast<std::size_t>(length) - kTagSize, tag);
        verified += ConstantTimeEqual(tag, buffer + length - kTagSize, kTagSize) ? 1 : 0;
    }
    return verified;
}

} // namespace Orvek::Testing
