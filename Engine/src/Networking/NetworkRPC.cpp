// Remote procedure calls: names travel as hashes, the host runs or relays every client's call.
#include "Logging/Logger.h"
#include "Networking/NetworkSystem.h"

namespace Orvek::Networking {

namespace {

// Target byte of a call meant for every player; HandleRPCCall runs such a call locally and, on the
// host, relays it too.
constexpr uint8_t kEverybody = 255;

} // namespace

// For ASCII names this is 32-bit FNV-1a: "a" gives 0xE40C292C, and an empty name gives the
// starting value. The hash is what travels, so a change here breaks calls between peers that
// differ.
uint32_t RPCNameHash(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (const char c : name) {
        // Signed bytes widened: the bytes 0x80 to 0xFF enter as 0xFFFFFF80 to 0xFFFFFFFF, as peers hash them.
        hash = (hash ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)))) * 16777619u;
    }
    return hash;
}

void NetworkSystem::RegisterRPC(const std::string& name, RPCHandler handler, bool reliable)
{
    const uint32_t hash = RPCNameHash(name);
    const auto found = m_RPCs.find(hash);
    // Only the hash reaches the receiver, so two names sharing one could not be told apart and the
    // later one is refused. Registering the same name again passes this test and replaces its
    // handler and reliable flag.
    if (found != m_RPCs.end() && found->second.name != name) {
        ORVEK_LOG_ERROR(NET, "RPC hash collision: '%s' and '%s' produce the same hash 0x%08X — rejecting", name.c_str(),
                        found->second.name.c_str(), hash);
        return;
    }
    m_RPCs[hash] = RPCEntry{name, hash, std::move(handler), reliable};
}

// Lays out hash, target, data size and data, the order in which HandleRPCCall reads them. The size
// is stored in 16 bits, so callers check it against MaxRPCDataSize first. The result stays in
// m_PayloadBuffer until the next message is built there.
void NetworkSystem::BuildRPCPayload(uint32_t hash, uint8_t target, const uint8_t* data, uint32_t size)
{
    m_PayloadBuffer.clear();
    WriteU32(m_PayloadBuffer, hash);
    WriteU8(m_PayloadBuffer, target);
    WriteU16(m_PayloadBuffer, static_cast<uint16_t>(size));
    if (data != nullptr && size > 0) {
        m_PayloadBuffer.insert(m_PayloadBuffer.end(), data, data + size);
    }
}

// A client sends to its host whatever the target is, and the host passes the call on from the
// target byte. A host looks for the connected peer with that id and drops the call without a log
// line if there is none.
void NetworkSystem::CallRPC(const std::string& name, uint8_t target, const uint8_t* data, uint32_t size)
{
    const uint32_t hash = RPCNameHash(name);
    const auto found = m_RPCs.find(hash);
    // A name that is not registered here can still be called; it goes out unreliably, since the
    // flag comes from the local registration.
    const bool reliable = found != m_RPCs.end() && found->second.reliable;
    // One datagram carries the call: more would be cut at every receiver's buffer.
    const uint32_t budget = MaxRPCDataSize(reliable);
    if (size > budget) {
        ORVEK_LOG_ERROR(NET, "RPC payload too large: %u bytes (max %u)", size, budget);
        return;
    }
    // Picked before the payload is built, so a call with nowhere to go leaves m_PayloadBuffer as
    // it was.
    NetworkPeer* destination = nullptr;
    if (m_Role == NetworkRole::Client) {
        destination = m_Peers.empty() ? nullptr : &m_Peers.front();
    } else if (m_Role == NetworkRole::Host) {
        for (NetworkPeer& peer : m_Peers) {
            if (peer.playerId == target && peer.state == PeerState::Connected) {
                destination = &peer;
                break;
            }
        }
    }
    if (destination == nullptr) {
        return;
    }
    BuildRPCPayload(hash, target, data, size);
    if (reliable) {
        SendReliable(destination->address, NetMessageType::RPCCall, m_PayloadBuffer.data(), m_PayloadBuffer.size());
    } else {
        SendPacketTo(destination, destination->address, NetMessageType::RPCCall, m_PayloadBuffer.data(),
                     m_PayloadBuffer.size());
    }
}

// Sends to the connected peers only and does not run the caller's own handler. A call a client
// makes this way reaches the other clients through the relay in HandleRPCCall.
void NetworkSystem::CallRPCAll(const std::string& name, const uint8_t* data, uint32_t size)
{
    const uint32_t hash = RPCNameHash(name);
    const auto found = m_RPCs.find(hash);
    const bool reliable = found != m_RPCs.end() && found->second.reliable;
    const uint32_t budget = MaxRPCDataSize(reliable);
    if (size > budget) {
        ORVEK_LOG_ERROR(NET, "RPC broadcast payload too large: %u bytes (max %u)", size, budget);
        return;
    }
    BuildRPCPayload(hash, kEverybody, data, size);
    // SendReliable builds its envelope elsewhere, so the payload stays put across the loop.
    for (NetworkPeer& peer : m_Peers) {
        if (peer.state != PeerState::Connected) {
            continue;
        }
        if (reliable) {
            SendReliable(peer.address, NetMessageType::RPCCall, m_PayloadBuffer.data(), m_PayloadBuffer.size());
        } else {
            SendPacketTo(&peer, peer.address, NetMessageType::RPCCall, m_PayloadBuffer.data(), m_PayloadBuffer.size());
        }
    }
}

// A call for this player or for everybody is handled here, and the host passes on what concerns
// others. A client drops a call addressed to someone else.
void NetworkSystem::HandleRPCCall(uint8_t sender, const uint8_t* payload, uint32_t size)
{
    uint32_t cursor = 0;
    const uint32_t hash = ReadU32(payload, cursor, size);
    const uint8_t target = ReadU8(payload, cursor, size);
    const uint16_t declared = ReadU16(payload, cursor, size);
    const uint32_t remaining = size - cursor;
    if (target == kEverybody || target == m_LocalPlayerId) {
        // Checked before the handler sees the pointer: a call that declares 20 bytes with 12 left
        // is dropped and not relayed either. Surplus bytes are tolerated, as the handler is given
        // only the declared count.
        if (remaining < declared) {
            ORVEK_LOG_WARN(NET, "RPC data size mismatch (declared %u, remaining %u)", static_cast<unsigned>(declared),
                           remaining);
            return;
        }
        // The handler runs from a copy: it may register procedures, which can move the registry. It may also end
        // the session, which leaves no peer to relay to.
        if (const auto found = m_RPCs.find(hash); found != m_RPCs.end() && found->second.handler) {
            const RPCHandler handler = found->second.handler;
            handler(sender, payload + cursor, declared);
        }
        if (m_Role == NetworkRole::Host && target == kEverybody) {
            // The received bytes go out unchanged under the caller's id, so receivers see who
            // called and not the host. The caller is skipped because it made the call itself.
            // These are plain datagrams that do not enter the reliable outbox.
            for (NetworkPeer& peer : m_Peers) {
                if (peer.state == PeerState::Connected && peer.playerId != sender) {
                    SendPacketAs(&peer, peer.address, NetMessageType::RPCCall, payload, size, sender);
                }
            }
        }
        return;
    }
    if (m_Role != NetworkRole::Host) {
        return;
    }
    // The same check as above, made before forwarding so that a truncated call ends at the host.
    if (remaining < declared) {
        ORVEK_LOG_WARN(NET, "RPC forward rejected: data size mismatch (declared %u, remaining %u)",
                       static_cast<unsigned>(declared), remaining);
        return;
    }
    // Player ids are taken to be unique, so the first match ends the search. If the target is not
    // connected, the call is dropped silently.
    for (NetworkPeer& peer : m_Peers) {
        if (peer.playerId == target && peer.state == PeerState::Connected) {
            SendPacketAs(&peer, peer.address, NetMessageType::RPCCall, payload, size, sender);
            return;
        }
    }
}

} // namespace Orvek::Networking
