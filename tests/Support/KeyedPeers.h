#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Networking/NetworkSecurity.h"
#include "Networking/NetworkSerializer.h"
#include "Support/InMemoryNetwork.h"

namespace Orvek::Networking {
class NetworkSystem;
}

namespace Orvek::Testing {

/// One side of a session driven by hand on the in-memory network: it goes through the key exchange with a real
/// NetworkSystem on the other side, then writes whatever datagram a test wants, tagged under its own key, and
/// checks what it receives under the other's. Tests and fuzzers make senders with known keys this way.
class KeyedPeer {
public:
    explicit KeyedPeer(InMemoryNetwork& network);

    /// As a client: joins the host at hostPort as name, updating host in between; true once the tagged accept
    /// arrived.
    bool JoinHost(Networking::NetworkSystem& host, uint16_t hostPort, const std::string& name);
    /// As a host on port: answers the join of client (which must have joined this port) with a key message and a
    /// tagged accept of id, updating client in between; true once the client says it is connected.
    bool AdmitClient(Networking::NetworkSystem& client, uint16_t port, uint8_t id);

    /// A datagram of type and payload with header fields, tagged under this side's key with the next auth
    /// sequence.
    std::vector<uint8_t> Tagged(Networking::NetMessageType type, const std::vector<uint8_t>& payload,
                                Networking::PacketHeader fields = {});
    /// Any bytes with a trailer appended under this side's key, as they are.
    std::vector<uint8_t> Tag(std::vector<uint8_t> bytes);
    /// Puts a datagram into the other side's socket as if from (default: this peer's own address).
    void Send(const std::vector<uint8_t>& datagram);
    void SendAs(const Networking::NetAddress& from, const std::vector<uint8_t>& datagram);
    /// Takes every datagram waiting here; the number whose trailer verifies under the other side's key.
    int ReceiveVerified();

    Networking::NetAddress Address() const { return m_Socket.Address(); }
    InMemoryTransport& Socket() { return m_Socket; }
    const uint8_t* PublicKey() const { return m_Pair.publicKey.data(); }
    /// The header-field senderId this side writes.
    uint8_t playerId = 255;

private:
    /// Derives both keys from the other's public key; false for a low-order one.
    bool Derive(const uint8_t* otherPublicKey, bool asClient);

    InMemoryNetwork& m_Network;
    InMemoryTransport m_Socket;
    Networking::NetAddress m_Other;
    Networking::X25519KeyPair m_Pair;
    Networking::HmacKey m_SendKey;
    Networking::HmacKey m_ReceiveKey;
    uint32_t m_AuthSequence = 0;
    uint16_t m_Sequence = 0;
};

/// A join request payload: name, public key, then the cookie when one is given.
std::vector<uint8_t> JoinRequestPayload(const std::string& name, const uint8_t* publicKey,
                                        const uint8_t* cookie = nullptr);
/// Header and payload, untagged.
std::vector<uint8_t> Plain(Networking::NetMessageType type, const std::vector<uint8_t>& payload,
                           Networking::PacketHeader fields = {});

} // namespace Orvek::Testing
